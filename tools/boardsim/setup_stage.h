// The setup stage of a simulated boot: the platform pieces the setup program needs (EC
// window, form browser, boot data, protected store, theme plug-in, pointing device), the
// setup engine with the board's form, and the run of the setup program inside the engine.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "host/boot.h"
#include "host/devices/ec_fan_controller.h"
#include "host/machine.h"

namespace boardsim {

struct SetupStageParts;
struct FramePacer;

class SetupStage {
 public:
  SetupStage();
  ~SetupStage();
  // Installs the platform pieces of this boot (before the drivers start).
  void Install(host::Boot &boot, host::Machine &machine);
  // Starts the setup program when its table is installed and runs it inside the engine
  // until it exits. A headless run (no frame function) leaves the engine's run loop at
  // end_ns of virtual time; with a window, frame shows the screen every frame of virtual time, which
  // then follows the wall clock, and closing the window (frame false) shuts the board down.
  // Save and exit resets the machine, as the board's firmware does.
  // at_end runs at end_ns while the program still shows its screen (the headless
  // screenshot).
  void Run(host::Boot &boot, host::Machine &machine, uint64_t end_ns,
           std::function<bool()> frame = nullptr, std::function<void()> at_end = nullptr);
  // Takes the platform pieces away again while their boot still exists.
  void Finish();
  // Whether the last headless run ended with the program still up: it was not back a second
  // after the end of the run asked it to leave (the engine's leave request is read between
  // main loops, which a frame other than the advanced one does not end), so the stage ended
  // the boot.
  bool EndedWithProgramUp() const { return ended_with_program_up_; }
  // How long the stage waits for the program after asking it to leave.
  static constexpr uint64_t kLeaveGraceMs = 1000;
  // The board's embedded controller (the one its hardware monitor runs the fans from),
  // used for the EC window in place of a controller of the stage's own.
  void UseEmbeddedController(host::EcFanController &ec) { board_ec_ = &ec; }

 private:
  std::unique_ptr<SetupStageParts> parts_;
  std::unique_ptr<FramePacer> pacer_;
  std::unique_ptr<host::EcFanController> ec_;
  host::EcFanController *board_ec_ = nullptr;
  host::VirtualClock::AlarmId end_alarm_ = 0;
  host::VirtualClock::AlarmId grace_alarm_ = 0;
  host::VirtualClock *clock_ = nullptr;
  std::function<void()> at_end_;
  bool ended_with_program_up_ = false;
  void CancelAlarms(host::VirtualClock &clock);
};

}  // namespace boardsim
