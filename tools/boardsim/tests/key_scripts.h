// Shipped key scripts run from a test's own folder.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "boardsim.h"
#include "image_dir.h"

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

// Runs the key script Folder/keys.txt headless, the board's state in Folder/state. The
// simulator's exit code.
inline int RunKeysIn(const std::string &folder) {
  boardsim::Options o;
  o.headless = o.quiet = true;
  o.run_ms = 100;
  o.state_dir = folder + "/state";
  o.keys_file = folder + "/keys.txt";
  return boardsim::Run(o);
}

// Runs the shipped key script Script headless from a fresh board, its screenshots and state
// in Folder; the run's output into *Log; the sensors change as Steps say. The simulator's
// exit code; -1 when the script cannot be copied.
inline int RunShippedScript(const std::string &script, const std::string &folder, std::string *log,
                            const std::vector<boardsim::SensorStep> &steps = {}) {
  boardsim::Options o;
  o.sensor_steps = steps;
  o.headless = o.quiet = o.fresh = true;
  o.run_ms = 100;
  o.state_dir = folder + "/state";
  o.keys_file = folder + "/keys.txt";
  if (!CopyKeyScript(std::string(BOARDSIM_KEYS_DIR "/") + script, o.keys_file, folder)) return -1;
  ImageDirGuard images;
  testing::internal::CaptureStdout();
  const int code = boardsim::Run(o);
  *log = testing::internal::GetCapturedStdout();
  return code;
}

}  // namespace boardsim_test
