// Binding an engine stand-in as the host services so that the own string table gets one row
// per engine language (the first language current), and dropping the table again.
#pragma once

#include <vector>

#include "host/standins/setup_engine.h"
#include "toolkit/host_services.h"
#include "toolkit/own_strings.h"

namespace setup_gui_test {

inline void BindOwnStringLanguages(host::SetupEngine &engine, std::vector<host::SetupLanguage> languages) {
  setup_gui::gHostServices = engine.Services();
  engine.SetLanguages(std::move(languages));
  engine.SetValue(SETUP_VALUE_LANGUAGE_INDEX, 0);
  setup_gui::ResetCurrentLanguageIndex();
}

// Before the boot that owns the table's memory goes.
inline void ReleaseOwnStrings() {
  setup_gui::FreeStringTable();
  setup_gui::ResetCurrentLanguageIndex();
  setup_gui::gHostServices = nullptr;
}

}  // namespace setup_gui_test
