// Scripted answers for the feature pages' dialogs: the choice, the file path, the message
// box and text answers given in order, and a log of every message shown.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "features/feature_dialogs.h"

namespace setup_gui_test {

using namespace setup_gui;

struct ShownMessage {
  GUI_TEXT_REF text;
  GUI_TEXT_REF title;
  UINT32 flags;
  bool with_status;
  EFI_STATUS status;
};

struct FeatureScript {
  static inline std::deque<INT32> choices;
  static inline std::deque<std::u16string> paths;  // empty string: the dialog is left
  static inline std::deque<UINT64> answers;        // message box answers (Ok when empty)
  static inline std::deque<std::u16string> texts;  // empty string: the input is left
  static inline std::vector<ShownMessage> shown;
  static inline std::vector<INT32> choice_selected;
  static inline std::vector<UINT32> file_modes;
  static inline std::vector<UINT32> progress;

  static INT32 Choice(GUI_TEXT_REF, const GUI_TEXT_REF *, UINT32, INT32 selected) {
    choice_selected.push_back(selected);
    if (choices.empty()) return -1;
    INT32 c = choices.front();
    choices.pop_front();
    return c;
  }
  // The next scripted text into Out; EFI_ABORTED when none is left or it is empty.
  static EFI_STATUS TakeText(std::deque<std::u16string> &from, CHAR16 *out, UINTN max) {
    if (from.empty() || from.front().empty()) {
      if (!from.empty()) from.pop_front();
      return EFI_ABORTED;
    }
    std::u16string t = from.front();
    from.pop_front();
    size_t n = std::min(t.size(), (size_t)max - 1);
    for (size_t i = 0; i < n; i++) out[i] = t[i];
    out[n] = 0;
    return EFI_SUCCESS;
  }
  static EFI_STATUS File(CHAR16 *path, UINTN max, GUI_TEXT_REF, UINT32 mode) {
    file_modes.push_back(mode);
    return TakeText(paths, path, max);
  }
  static UINT64 Message(GUI_TEXT_REF text, GUI_TEXT_REF title, UINT32 flags, BOOLEAN with_status, EFI_STATUS s) {
    shown.push_back({text, title, flags, with_status != 0, s});
    if (answers.empty()) return FEATURE_ANSWER_OK;
    UINT64 a = answers.front();
    answers.pop_front();
    return a;
  }
  static EFI_STATUS Text(CHAR16 *out, UINTN max, GUI_TEXT_REF) { return TakeText(texts, out, max); }
  static void Progress(UINT32 op, UINT32 percent) { progress.push_back(op << 16 | percent); }

  static void Install() {
    choices.clear(), paths.clear(), answers.clear(), texts.clear(), shown.clear();
    choice_selected.clear(), file_modes.clear(), progress.clear();
    saved_ = gFeatureDialogs;
    gFeatureDialogs = {Choice, File, Message, Text, Progress};
  }
  static void Remove() { gFeatureDialogs = saved_; }

 private:
  static inline FEATURE_DIALOGS saved_{};
};

}  // namespace setup_gui_test
