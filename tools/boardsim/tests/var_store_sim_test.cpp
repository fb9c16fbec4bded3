// The simulator's variables live in the NVRAM flash part of its state folder: what one run
// of the simulator leaves there, the next run (and the variable drivers) read back.
#include <gtest/gtest.h>

#include <string>

#include "boardsim.h"
#include "nv_state.h"
#include "scratch_dir.h"
#include "var_drivers_rig.h"

namespace {

UINT32 HighCountInState(const std::string &dir) {
  host::Machine saved;
  std::string error;
  EXPECT_TRUE(boardsim::LoadNvState(dir, saved, &error)) << error;
  var_drivers_test::DriverRig rig;
  rig.Machine().NvBlob(var_store_host::NvramBoard::kFlashBlob) =
      saved.NvBlob(var_store_host::NvramBoard::kFlashBlob);
  EXPECT_EQ(rig.Boot(true), EFI_SUCCESS);
  UINT32 count = 0;
  UINTN size = sizeof count;
  EXPECT_EQ(rig.Rt()->GetVariable(var_store::NVRAM_MONOTONIC_NAME, &var_store::gNvramMemTypeLockGuid, nullptr,
                                  &size, &count),
            EFI_SUCCESS);
  return count;
}

TEST(BoardsimVariables, SurviveARestartOfTheSimulator) {
  boardsim_test::ScratchDir scratch("vars");
  const std::string &dir = scratch.Path();
  boardsim::Options options;
  options.headless = true;
  options.quiet = true;
  options.run_ms = 50;
  options.state_dir = dir;
  options.fresh = true;
  ASSERT_EQ(boardsim::Run(options), 0);
  UINT32 first = HighCountInState(dir);
  options.fresh = false;
  ASSERT_EQ(boardsim::Run(options), 0);
  EXPECT_GT(HighCountInState(dir), first) << "the second run did not start from the first run's flash";
}

}  // namespace
