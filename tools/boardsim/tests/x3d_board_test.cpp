// The X3D prompt in the board simulator: runs over several boots with the variables,
// CMOS and the EC kept in the state folder.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "boardsim.h"
#include "scratch_dir.h"

namespace {

boardsim::Options X3dRun(const std::string &state, uint32_t max_boots) {
  boardsim::Options o;
  o.headless = true;
  o.quiet = true;
  o.run_ms = 50;
  o.cpu = "granite_ridge";
  o.state_dir = state;
  o.max_boots = max_boots;
  return o;
}

TEST(BoardsimX3d, ASoftwareRequestResetsOnceAndTheNextBootSettles) {
  boardsim_test::ScratchDir scratch("x3d");
  const std::string state = scratch.Path() + "/state";
  // First run: the new processor's question, answered yes; no reset.
  setenv("BOARDSIM_X3D_KEYS", "y", 1);
  boardsim::Options first = X3dRun(state, 1);
  first.fresh = true;
  EXPECT_EQ(boardsim::Run(first), 0);
  // A software request for mode 3 changes the setting: that boot resets.
  setenv("BOARDSIM_X3D_REQUEST", "3", 1);
  EXPECT_EQ(boardsim::Run(X3dRun(state, 1)), 1);
  // The request was retired before the reset; the same request again changes nothing.
  EXPECT_EQ(boardsim::Run(X3dRun(state, 2)), 0);
  unsetenv("BOARDSIM_X3D_REQUEST");
  // Later runs ask nothing and reset nothing.
  EXPECT_EQ(boardsim::Run(X3dRun(state, 1)), 0);
  unsetenv("BOARDSIM_X3D_KEYS");
}

}  // namespace
