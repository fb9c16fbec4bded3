// The front end's connection points to the toolkit's dialogs: the root's question, text and
// choice boxes and the engine's popups (choice list and message box).
#pragma once

#include "uefi/uefi_base.h"

namespace setup_gui {

// Points gRootMessageBox, gRootTextBox, gRootChoiceList, gShowChoiceList and gShowMessageBox
// at the toolkit's dialogs (once the dialog classes are registered), and lets the captured
// console's boxes open the console popup.
VOID InstallDialogHooks();

}  // namespace setup_gui
