// The simulator's window: shows the graphics output and feeds the keyboard and mouse.
#pragma once

#include <memory>

#include "host/console/console_devices.h"
#include "host/virtual_clock.h"

namespace boardsim {

class Window {
 public:
  // A window over the display, or nullptr when there is no display (or no SDL2).
  static std::unique_ptr<Window> Open(host::GraphicsOutput &graphics);
  virtual ~Window() = default;
  // Shows the screen until the window is closed, with virtual time following the wall
  // clock and key presses going to the console's keyboard.
  virtual void Run(host::VirtualClock &clock, host::ConsoleDevices &console) = 0;
  // One frame: key presses to the console's keyboard, the screen shown. False once the
  // window was closed.
  virtual bool Pump(host::ConsoleDevices &console) = 0;
};

}  // namespace boardsim
