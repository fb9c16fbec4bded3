// Keys and certificates made by openssl, signature lists and signed updates made by
// efitools (cert-to-efi-sig-list, sign-efi-sig-list), in a temporary folder at test time.
#pragma once

#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace auth_tools {

using Bytes = std::vector<uint8_t>;

class Tools {
 public:
  static Tools &Get() {
    static Tools tools;
    return tools;
  }
  ~Tools() { std::filesystem::remove_all(dir_); }

  // A self-signed RSA certificate Name.crt with its key Name.key, made when first used
  // (SMALL has 1024 bits, every other key 2048).
  void MakeKey(const std::string &name) {
    if (std::filesystem::exists(Path(name + ".crt"))) {
      return;
    }
    int bits = name == "SMALL" ? 1024 : 2048;
    Run("openssl req -x509 -newkey rsa:" + std::to_string(bits) + " -nodes -keyout " + Path(name + ".key") +
        " -out " + Path(name + ".crt") + " -subj /CN=" + name + " -days 3650");
  }
  // The signature list of one certificate.
  Bytes Esl(const std::string &cert) {
    MakeKey(cert);
    std::string out = Path(cert + ".esl");
    Run("cert-to-efi-sig-list -g 11111111-2222-3333-4444-555555555555 " + Path(cert + ".crt") + " " + out);
    return Read(out);
  }
  // sign-efi-sig-list's update of Var with the list of Cert, signed by Signer at Time.
  Bytes Update(const std::string &var, const std::string &cert, const std::string &signer, const std::string &time,
               bool append = false) {
    Esl(cert);
    MakeKey(signer);
    std::string out = Path(var + "_" + cert + "_" + signer + ".auth");
    Run(std::string("sign-efi-sig-list ") + (append ? "-a " : "") + "-t \"" + time + "\" -k " +
        Path(signer + ".key") + " -c " + Path(signer + ".crt") + " " + var + " " + Path(cert + ".esl") + " " + out);
    return Read(out);
  }
  EVP_PKEY *Key(const std::string &name) {
    MakeKey(name);
    BIO *bio = BIO_new_file(Path(name + ".key").c_str(), "r");
    EVP_PKEY *key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    return key;
  }
  X509 *Cert(const std::string &name) {
    MakeKey(name);
    BIO *bio = BIO_new_file(Path(name + ".crt").c_str(), "r");
    X509 *cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    return cert;
  }

 private:
  Tools() {
    char pattern[] = "/tmp/var_auth_XXXXXX";
    dir_ = mkdtemp(pattern);
  }
  std::string Path(const std::string &file) const { return dir_ + "/" + file; }
  static void Run(const std::string &command) {
    int rc = std::system((command + " >/dev/null 2>&1").c_str());
    EXPECT_EQ(rc, 0) << command;
  }
  static Bytes Read(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }
  std::string dir_;
};

}  // namespace auth_tools
