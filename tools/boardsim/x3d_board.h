// The X3D prompt's world in the board simulator, on the processors no CBS bridge serves:
// the SMN registers of the preset's dies (the EC request register is one of the
// environment controller's plain registers at 0xA68/0xA69), the boot-time message box,
// the prompt-ready marker and the outside CBS driver, which seeds
// its own variables ("AodSetupRpl", "AodCoreInfo" and the mode variable of its generation)
// when missing, and on the second generation a zeroed "Setup" until a setup engine stores one.
//
// Environment: BOARDSIM_X3D_KEYS answers the message box ('y' yes, 'n' no, 'e' a failed
// call; no answer left: no); BOARDSIM_X3D_STACKED=1 gives die 0 the stacked cache;
// BOARDSIM_X3D_REQUEST=N (0-3) leaves a software mode request for the first boot.
#pragma once

#include <memory>

namespace host {
class Boot;
class Machine;
}  // namespace host

namespace boardsim {

class X3dBoard;

// Sets the X3D world up for one boot of machine (boot number counts from 1). Returns what
// must live as long as the boot, or nullptr on processors a CBS bridge serves.
std::shared_ptr<X3dBoard> SetUpX3dBoard(host::Boot &boot, host::Machine &machine,
                                        bool served_by_cbs_bridge, unsigned boot_number);

}  // namespace boardsim
