// Binding an engine stand-in as the host services so that the own string table gets one row
// per engine language (the first language current), loading the program's own packages
// into it, and dropping the table again.
#pragma once

#include <vector>

#include "host/standins/setup_engine.h"
#include "library/uefi_lib.h"
#include "strings/own_string_package.h"
#include "toolkit/host_services.h"
#include "toolkit/own_strings.h"
#include "uefi/hii.h"

namespace setup_gui_test {

inline void BindOwnStringLanguages(host::SetupEngine &engine, std::vector<host::SetupLanguage> languages) {
  setup_gui::gHostServices = engine.Services();
  engine.SetLanguages(std::move(languages));
  engine.SetValue(SETUP_VALUE_LANGUAGE_INDEX, 0);
  setup_gui::ResetCurrentLanguageIndex();
}

// The setup program's own string packages, as its image carries them, into the table (one
// row per language of the bound engine). EFI_SUCCESS or the load's status.
inline EFI_STATUS LoadOwnStringPackage() {
  return setup_gui::LoadStringTableFromList(setup_gui::gOwnStringPackageList, setup_gui::gOwnStringPackageListSize);
}

// An English-only engine language list over Engine, and the own packages loaded for it: the
// texts the program shows in English. EFI_SUCCESS or the load's status.
inline EFI_STATUS UseEnglishOwnStrings(host::SetupEngine &engine) {
  BindOwnStringLanguages(engine, {{"en-US", u"en-US", u"English"}});
  return LoadOwnStringPackage();
}

// The same packages on the test's image handle, as the firmware installs them on the setup
// program's, for a session start that loads the table itself. EFI_SUCCESS or the install's
// status.
inline EFI_STATUS InstallOwnStringPackage() {
  EFI_HANDLE Handle = gImageHandle;
  return gBS->InstallProtocolInterface(&Handle, (EFI_GUID *)&gEfiHiiPackageListProtocolGuid, EFI_NATIVE_INTERFACE,
                                       (VOID *)setup_gui::gOwnStringPackageList);
}

// Before the boot that owns the table's memory goes.
inline void ReleaseOwnStrings() {
  setup_gui::FreeStringTable();
  setup_gui::ResetCurrentLanguageIndex();
  setup_gui::gHostServices = nullptr;
}

}  // namespace setup_gui_test
