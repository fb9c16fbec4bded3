// The firmware core's crypto protocol for the variable services, on OpenSSL: PKCS#7
// signed data (bare SignedData or ContentInfo) checked against a digest the caller made,
// SHA-256/384/512 over pieces, and RSA-2048 PKCS#1 v1.5 with SHA-256.
#pragma once

#include <cstdint>
#include <vector>

#include "var_store/var_crypto_protocol.h"

namespace host {

class VarCrypto {
 public:
  VarCrypto();
  var_store::VAR_CRYPTO_PROTOCOL *Protocol() { return &instance_.Protocol; }

  // The protocol followed by the buffer its results point into.
  struct Instance {
    var_store::VAR_CRYPTO_PROTOCOL Protocol;
    std::vector<uint8_t> Result;
  };

 private:
  Instance instance_;
};

}  // namespace host
