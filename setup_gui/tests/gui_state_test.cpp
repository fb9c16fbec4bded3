// The one reset of the setup program's state: after a session every field of the toolkit's,
// the front end's and the feature pages' records and every seam is back at its start value, and a second
// session started after it runs as the first did.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "features/features_state.h"
#include "front_end/front_end_state.h"
#include "front_end/gui_state.h"
#include "front_end/root_window.h"
#include "session_fixture.h"
#include "toolkit/message.h"
#include "toolkit/message_loop.h"
#include "toolkit/gui_seams.h"
#include "toolkit/toolkit_state.h"

namespace setup_gui_test {
namespace {

// Fresh records as a program that never ran has them (static storage: padding is zero).
const GUI_TOOLKIT_STATE kFreshToolkit{};
const SETUP_FRONT_END_STATE kFreshFrontEnd{};
const SETUP_FEATURES_STATE kFreshFeatures{};

template <typename RECORD>
bool SameBytes(const RECORD &A, const RECORD &B) {
  return std::memcmp(&A, &B, sizeof(RECORD)) == 0;
}

// The window tree as text: id, class, rectangle and visibility of every window, depth first.
void DescribeTree(const GUI_WINDOW *Window, std::string &Out) {
  for (; Window != nullptr; Window = Window->Next) {
    Out += std::to_string(Window->Id) + ":" + std::to_string(Window->ClassId) + "@" +
           std::to_string(Window->Rect.Left) + "," + std::to_string(Window->Rect.Top) + "," +
           std::to_string(Window->Rect.Right) + "," + std::to_string(Window->Rect.Bottom) +
           ((Window->Flags & GUI_WINDOW_FLAG_VISIBLE) ? "v" : "h") + "(";
    DescribeTree(Window->FirstChild, Out);
    Out += ")";
  }
}

struct SessionRun {
  std::vector<EFI_STATUS> results;
  std::vector<std::pair<UINTN, UINTN>> commands;
  std::string tree;
  INT32 start_mode = -1;
};

class GuiStateTest : public SessionFixture {
 protected:
  // One session: start and enter, the first loop's return, an idle return, then exit code 1.
  SessionRun RunSession() {
    SessionRun run;
    size_t first = engine_->Commands().size();
    StartAndEnter();
    if (HasFatalFailure()) return run;
    DescribeTree(gRootWindow, run.tree);
    GetStartMode(&run.start_mode);
    PostMessage(gRootWindow, GUI_MSG_QUIT, 0, 0);
    run.results.push_back(RunMainLoop());
    PostMessage(gRootWindow, GUI_MSG_QUIT, 0, 0);
    run.results.push_back(RunMainLoop());
    PostMessage(gRootWindow, GUI_MSG_ROOT_EXIT, 1, 0);
    run.results.push_back(RunMainLoop());
    for (size_t i = first; i < engine_->Commands().size(); i++)
      run.commands.push_back({engine_->Commands()[i].id, engine_->Commands()[i].argument});
    return run;
  }
};

TEST_F(GuiStateTest, AfterASessionTheResetPutsEveryFieldBackToItsStartValue) {
  const GUI_SEAMS SeamsAtStart = gGuiSeams;  // nothing registered yet
  RunSession();
  ASSERT_FALSE(HasFatalFailure());
  // The session really changed all three records...
  EXPECT_FALSE(SameBytes(gToolkitState, kFreshToolkit));
  EXPECT_FALSE(SameBytes(gFrontEndState, kFreshFrontEnd));
  EXPECT_FALSE(SameBytes(gGuiSeams, SeamsAtStart));
  EXPECT_NE(gRootMessageBox, nullptr);  // the dialogs registered
  gFeaturesState.SpdSelectedModule = 3;  // the feature pages ran nothing: give them a trace
  ResetGuiState();
  // ...and the reset gave every byte back.
  EXPECT_TRUE(SameBytes(gToolkitState, kFreshToolkit));
  EXPECT_TRUE(SameBytes(gFrontEndState, kFreshFrontEnd));
  EXPECT_TRUE(SameBytes(gFeaturesState, kFreshFeatures));
  EXPECT_TRUE(SameBytes(gGuiSeams, SeamsAtStart));
  EXPECT_EQ(gRootMessageBox, nullptr);
  EXPECT_EQ(gRootWindow, nullptr);
  EXPECT_EQ(gIdleEvent, nullptr);
  EXPECT_EQ(gClassTable, nullptr);
  // A second reset with nothing started changes nothing.
  ResetGuiState();
  EXPECT_TRUE(SameBytes(gToolkitState, kFreshToolkit));
  EXPECT_TRUE(SameBytes(gFrontEndState, kFreshFrontEnd));
}

TEST_F(GuiStateTest, ASecondSessionAfterTheResetRunsAsTheFirst) {
  SessionRun first = RunSession();
  ASSERT_FALSE(HasFatalFailure());
  ResetGuiState();
  SessionRun second = RunSession();
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(first.results, (std::vector<EFI_STATUS>{EFI_VOLUME_CORRUPTED, EFI_SUCCESS, EFI_NOT_STARTED}));
  EXPECT_EQ(second.results, first.results);
  EXPECT_EQ(second.commands, first.commands);
  EXPECT_EQ(second.tree, first.tree);
  EXPECT_FALSE(first.tree.empty());
  EXPECT_EQ(second.start_mode, first.start_mode);
}

}  // namespace
}  // namespace setup_gui_test
