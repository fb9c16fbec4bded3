// A simulated machine with a display, a keyboard and the standard board, a boot bound to
// the test's own library globals, and the toolkit started on it. Class 0 and the root
// class get small procedures that do what the core relies on; tests add their own classes.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "host/boot.h"
#include "host/console/console_devices.h"
#include "host/devices/standard_board.h"
#include "front_end/gui_state.h"
#include "host/memory.h"
#include "toolkit/clock.h"
#include "toolkit/graphics_mode.h"
#include "toolkit/message.h"
#include "toolkit/message_loop.h"
#include "toolkit/paint.h"
#include "toolkit/region.h"
#include "toolkit/screen.h"
#include "toolkit/timer.h"
#include "toolkit/toolkit_start.h"
#include "toolkit/utility_rect.h"
#include "toolkit/window.h"
#include "toolkit/window_class.h"

namespace setup_gui_test {

using namespace setup_gui;

inline GUI_RECT RectOf(const GUI_MESSAGE *Message) {
  return {(INT32)Message->Param1, (INT32)Message->Param2, (INT32)Message->Param3,
          (INT32)Message->Param4};
}

// Fills the context's clip with one colour.
inline void FillClip(const GUI_PAINT_CONTEXT &Context, GUI_COLOUR Colour) {
  for (INT32 Y = Context.Clip.Top; Y < Context.Clip.Bottom; Y++)
    for (INT32 X = Context.Clip.Left; X < Context.Clip.Right; X++)
      Context.Surface->Pixels[(UINTN)Y * Context.Surface->Width + X] = Colour;
}

// Class 0: destroy queries are answered 0, a destroyed window tells its parent, enabling
// sets the flag; everything else stays unanswered.
inline UINT64 EFIAPI TestBaseProc(GUI_MESSAGE *Message) {
  GUI_WINDOW *Window = Message->Window ? Message->Window : gRootWindow;
  switch (Message->Message) {
    case GUI_MSG_QUERY_DESTROY:
      Message->Result = 0;
      break;
    case GUI_MSG_DESTROY:
      if (Window->Parent != nullptr) PostMessage(Window->Parent, GUI_MSG_CHILD_DESTROYED, Window->Id, 0);
      Message->Result = 0;
      break;
    case GUI_MSG_ENABLE:
      if (Message->Param1) Window->Flags &= ~GUI_WINDOW_FLAG_DISABLED;
      else Window->Flags |= GUI_WINDOW_FLAG_DISABLED;
      Message->Result = 0;
      break;
    case GUI_MSG_PAINT_REGION: {
      GUI_RECT R = RectOf(Message);
      PaintWindowTree(Window, &R);
      Message->Result = 0;
      break;
    }
    case GUI_MSG_FLUSH_RECT: {
      GUI_RECT R = RectOf(Message);
      Message->Result = FlushToScreen(&R);
      break;
    }
    default:
      break;
  }
  return 0;
}

inline constexpr GUI_COLOUR kRootColour = 0xFF123456;

// The display's pixel as an opaque toolkit colour.
inline GUI_COLOUR ScreenColour(host::GraphicsOutput &gop, uint32_t x, uint32_t y) {
  EFI_GRAPHICS_OUTPUT_BLT_PIXEL p = gop.Pixel(x, y);
  return 0xFF000000u | (UINT32(p.Red) << 16) | (UINT32(p.Green) << 8) | p.Blue;
}

// The root paints one colour and queues every painted rectangle for the flush.
inline UINT64 EFIAPI TestRootProc(GUI_MESSAGE *Message) {
  if (Message->Message == GUI_MSG_PAINT) {
    GUI_PAINT_CONTEXT Context = {};
    if (InitPaintContext(Message, &Context)) {
      FillClip(Context, kRootColour);
      AddRegion(GUI_FLUSH_LIST, &Context.Clip);
    }
    Message->Result = 0;
    return 0;
  }
  return GUI_RESULT_PASS_TO_PARENT_CLASS;
}

inline host::GraphicsConfig SmallScreen(uint32_t width = 64, uint32_t height = 48) {
  host::GraphicsConfig config;
  config.modes = {{width, height}};
  return config;
}

class ToolkitFixture : public testing::Test {
 protected:
  explicit ToolkitFixture(host::GraphicsConfig graphics = SmallScreen())
      : board_(host::BuildStandardBoard(machine_, {})), console_(MakeConsole(graphics)) {}

  void SetUp() override {
    host::BootConfig config;
    config.arena_bytes = 512u << 20;
    ConfigureBoot(config);
    boot_ = std::make_unique<host::Boot>(machine_, config);
    boot_->BindLibrary();
    ASSERT_EQ(console_.Install(*boot_), EFI_SUCCESS);
    ASSERT_EQ(InitializeToolkit(), EFI_SUCCESS);
    ASSERT_EQ(CreateIdleEvent(), EFI_SUCCESS);
    ASSERT_EQ(RegisterClass(TestBaseProc, GUI_CLASS_NONE, 0, GUI_CLASS_BASE), EFI_SUCCESS);
    ASSERT_EQ(RegisterClass(TestRootProc, GUI_CLASS_BASE, 52, GUI_CLASS_ROOT), EFI_SUCCESS);
  }

  void TearDown() override {
    ResetGuiState();
    console_.Detach();
    boot_.reset();
  }

  // A derived fixture's additions to the boot (HOBs for the drivers it dispatches).
  virtual void ConfigureBoot(host::BootConfig &) {}

  // The root window over the whole screen, visible.
  GUI_WINDOW *CreateRoot() {
    GUI_WINDOW *Root = CreateWindow(GUI_ROOT_WINDOW_ID, nullptr, 0, 0, (INT32)ScreenWidth(gCurrentScreenSize),
                                    (INT32)ScreenHeight(gCurrentScreenSize), 0, GUI_WINDOW_FLAG_VISIBLE,
                                    GUI_CLASS_ROOT, nullptr);
    gRootWindow = Root;
    EXPECT_EQ(SetTimer(Root, 0), 0u);  // the root keeps timer slot 0, as the setup program's does
    return Root;
  }

  // Dispatches everything pending (messages, timers, paint and flush regions).
  void Drain() {
    GUI_MESSAGE Message;
    for (int Guard = 0; Guard < 100000; Guard++) {
      UINT64 Result = GetMessage(&Message);
      if (Result != 0) return;
      DispatchMessage(&Message);
    }
    FAIL() << "messages never ran out";
  }

  host::GraphicsOutput &Display() { return console_.Graphics(); }

  host::Machine machine_;
  host::StandardBoard &board_;
  host::ConsoleDevices console_;
  std::unique_ptr<host::Boot> boot_;

 private:
  static host::ConsoleConfig MakeConsole(const host::GraphicsConfig &graphics) {
    host::ConsoleConfig config;
    config.graphics = graphics;
    config.mouse = false;
    return config;
  }
};

}  // namespace setup_gui_test
