/*
 * Ties every standard control class to its window procedure, its parent class and the size of its
 * own data, then registers them all and fills the toolkit's hooks. The table is read from top to
 * bottom, so a derived class needs its parent higher up or registered before the call: list box
 * before combo box, and dialog before message box before key prompt. A data size of 0 marks a
 * class that adds no data of its own. Scroll thumb, combo and dialog helper classes follow the
 * table, and the question source and seams come last, once every registration has passed.
 */
#include "toolkit/controls.h"

#include "setup_gui/gui_class_ids.h"
#include "toolkit/check_box.h"
#include "toolkit/combo_box.h"
#include "toolkit/control_common.h"
#include "toolkit/dialogs.h"
#include "toolkit/edit.h"
#include "toolkit/full_screen_page.h"
#include "toolkit/gauge.h"
#include "toolkit/group_box.h"
#include "toolkit/image_button.h"
#include "toolkit/numeric_edit.h"
#include "toolkit/spin_box.h"
#include "toolkit/label.h"
#include "toolkit/list_box.h"
#include "toolkit/scroll_bar.h"
#include "toolkit/tooltip.h"
#include "toolkit/value_bar.h"
#include "toolkit/qr_code.h"
#include "toolkit/question_source.h"
#include "toolkit/question_list.h"
#include "toolkit/radio_group.h"
#include "toolkit/window_class.h"

namespace setup_gui {
namespace {

// Parents before the classes derived from them.
const GUI_CONTROL_CLASS mControlClasses[] = {
    {CheckBoxProc, GUI_CLASS_BUTTON, sizeof(GUI_CHECK_BOX_DATA), GUI_CLASS_CHECK_BOX},
    {RadioButtonProc, GUI_CLASS_CHECK_BOX, 0, GUI_CLASS_RADIO_BUTTON},
    {RadioGroupProc, GUI_CLASS_BASE, sizeof(GUI_RADIO_GROUP_DATA), GUI_CLASS_RADIO_GROUP},
    {LabelProc, GUI_CLASS_BASE, sizeof(GUI_LABEL_DATA), GUI_CLASS_LABEL},
    {GroupBoxProc, GUI_CLASS_BASE, sizeof(GUI_GROUP_BOX_DATA), GUI_CLASS_GROUP_BOX},
    {EditProc, GUI_CLASS_BASE, sizeof(GUI_EDIT_DATA), GUI_CLASS_EDIT},
    {NumericEditProc, GUI_CLASS_EDIT, sizeof(GUI_NUMERIC_EDIT_DATA), GUI_CLASS_NUMERIC_EDIT},
    {SpinBoxProc, GUI_CLASS_BASE, sizeof(GUI_SPIN_BOX_DATA), GUI_CLASS_SPIN_BOX},
    {ListBoxProc, GUI_CLASS_BASE, sizeof(GUI_LIST_BOX_DATA), GUI_CLASS_LIST_BOX},
    {ScrollBarProc, GUI_CLASS_BASE, sizeof(GUI_SCROLL_BAR_DATA), GUI_CLASS_SCROLL_BAR},
    {ValueBarProc, GUI_CLASS_BASE, sizeof(GUI_VALUE_BAR_DATA), GUI_CLASS_VALUE_BAR},
    {ComboBoxProc, GUI_CLASS_LIST_BOX, sizeof(GUI_COMBO_BOX_DATA), GUI_CLASS_COMBO_BOX},
    {LabeledComboBoxProc, GUI_CLASS_BASE, 0, GUI_CLASS_LABELED_COMBO_BOX},
    {ImageButtonProc, GUI_CLASS_BASE, sizeof(GUI_IMAGE_BUTTON_DATA), GUI_CLASS_IMAGE_BUTTON},
    {HoverImageProc, GUI_CLASS_BASE, 0, GUI_CLASS_HOVER_IMAGE},
    {QrCodeProc, GUI_CLASS_BASE, sizeof(GUI_IMAGE), GUI_CLASS_QR_CODE},
    {GaugeProc, GUI_CLASS_BASE, sizeof(GUI_GAUGE_DATA), GUI_CLASS_GAUGE},
    {QuestionListProc, GUI_CLASS_LIST_BOX, 0, GUI_CLASS_QUESTION_LIST},
    {FullScreenPageProc, GUI_CLASS_BASE, sizeof(GUI_FULL_SCREEN_PAGE_DATA), GUI_CLASS_FULL_SCREEN_PAGE},
    {PagerProc, GUI_CLASS_FULL_SCREEN_PAGE, sizeof(GUI_PAGER_DATA), GUI_CLASS_PAGER},
    {CardProc, GUI_CLASS_SKIN_BUTTON, 0, GUI_CLASS_CARD},
    {CardFrameProc, GUI_CLASS_BASE, 0, GUI_CLASS_CARD_FRAME},
    {TooltipProc, GUI_CLASS_BASE, sizeof(GUI_TOOLTIP_DATA), GUI_CLASS_TOOLTIP},
    {InertProc, GUI_CLASS_NONE, 0, GUI_CLASS_INERT},
    {MessageWindowProc, GUI_CLASS_BASE, sizeof(GUI_MESSAGE_WINDOW_DATA), GUI_CLASS_MESSAGE_WINDOW},
    {DialogProc, GUI_CLASS_BASE, sizeof(GUI_DIALOG_DATA), GUI_CLASS_DIALOG},
    {MessageBoxProc, GUI_CLASS_DIALOG, sizeof(GUI_MSGBOX_DATA), GUI_CLASS_MESSAGE_BOX},
    {KeyPromptProc, GUI_CLASS_MESSAGE_BOX, 0, GUI_CLASS_KEY_PROMPT},
    {ChoiceListProc, GUI_CLASS_DIALOG, sizeof(GUI_CHOICE_DATA), GUI_CLASS_CHOICE_LIST},
    {InputDialogProc, GUI_CLASS_DIALOG, sizeof(GUI_INPUT_DATA), GUI_CLASS_INPUT_DIALOG},
    {MultiInputDialogProc, GUI_CLASS_DIALOG, sizeof(GUI_MULTI_INPUT_DATA), GUI_CLASS_MULTI_INPUT_DIALOG},
    {ProgressDialogProc, GUI_CLASS_DIALOG, sizeof(GUI_PROGRESS_DATA), GUI_CLASS_PROGRESS_DIALOG},
};

}  // namespace

// Stops at the first failure without undoing anything here, so classes registered up to that point
// stay registered while the question source and the seams are left untouched.
EFI_STATUS RegisterControlClasses() {
  // The count comes from the array itself, so a new row needs no other change than being placed
  // below its parent's row.
  EFI_STATUS Status = RegisterControlTable(mControlClasses, sizeof(mControlClasses) / sizeof(mControlClasses[0]));
  if (EFI_ERROR(Status)) return Status;
  Status = RegisterScrollThumbClass();
  // EFI_ALREADY_STARTED is accepted for this class alone: a thumb class that is there already must
  // not keep the combo and dialog classes from being registered.
  if (EFI_ERROR(Status) && Status != EFI_ALREADY_STARTED) return Status;
  Status = RegisterComboClasses();
  if (EFI_ERROR(Status)) return Status;
  Status = RegisterDialogClasses();
  if (EFI_ERROR(Status)) return Status;
  // A source that was set before this call is kept; the session's source is only the fallback for
  // a null pointer.
  if (gQuestionSource == nullptr) gQuestionSource = SessionQuestionSource();
  InstallSingletonSeams();
  InstallTooltipSeam();
  return EFI_SUCCESS;
}

}  // namespace setup_gui
