// Shipped key scripts run from a test's own folder.
#pragma once

#include <fstream>
#include <string>

namespace boardsim_test {

// Copies the key script From to To with every "screenshot NAME" step writing into Folder.
// FALSE when the script cannot be read whole or the copy cannot be written.
inline bool CopyKeyScript(const std::string &from, const std::string &to, const std::string &folder) {
  std::ifstream in(from);
  std::ofstream out(to);
  if (!in.good()) return false;
  for (std::string line; std::getline(in, line);)
    out << (line.rfind("screenshot ", 0) == 0 ? "screenshot " + folder + "/" + line.substr(11) : line) << "\n";
  return in.eof() && out.good();
}

}  // namespace boardsim_test
