#include "toolkit/api_table.h"


#include "toolkit/add_ons.h"
#include "toolkit/toolkit_seams.h"
#include "toolkit/def_window_proc.h"
#include "toolkit/dialogs.h"
#include "toolkit/drive_files.h"
#include "toolkit/file_dialog.h"
#include "toolkit/focus.h"
#include "toolkit/gui_seams.h"
#include "toolkit/gui_image.h"
#include "toolkit/image_record_file.h"
#include "toolkit/image_ref.h"
#include "toolkit/image_transform.h"
#include "toolkit/message.h"
#include "toolkit/message_loop.h"
#include "toolkit/own_strings.h"
#include "toolkit/paint.h"
#include "toolkit/pointer.h"
#include "toolkit/raster_blit.h"
#include "toolkit/raster_fill.h"
#include "toolkit/raster_window.h"
#include "toolkit/font.h"
#include "toolkit/image_draw.h"
#include "toolkit/shapes.h"
#include "toolkit/skin_button.h"
#include "toolkit/skins.h"
#include "toolkit/text.h"
#include "toolkit/theme.h"
#include "toolkit/theme_compose.h"
#include "toolkit/theme_scripts.h"
#include "toolkit/theme_style.h"
#include "toolkit/timer.h"
#include "toolkit/window.h"
#include "toolkit/window_class.h"
#include "toolkit/check_box.h"
#include "toolkit/combo_box.h"
#include "toolkit/edit.h"
#include "toolkit/group_box.h"
#include "toolkit/image_button.h"
#include "toolkit/label.h"
#include "toolkit/list_box.h"
#include "toolkit/question_list.h"
#include "toolkit/radio_group.h"
#include "toolkit/scroll_bar.h"
#include "toolkit/value_bar.h"
#include "toolkit/window_drag.h"
#include "toolkit/zip_entry.h"

namespace setup_gui {

// Slots whose function this program does not provide are NULL.
constinit const GUI_API_PROTOCOL gGuiApiTable = {
    .StartSetupSession = StartSetupSession,
    .StopSetupSession = StopSetupSession,
    .GetStartMode = GetStartMode,
    .GetScreenSize = GetScreenSize,
    .SetScreenSize = SetScreenSize,
    .RunMainLoop = RunMainLoop,
    .PumpMessages = PumpMessages,
    .PostMessage = PostMessage,
    .SendMessage = SendMessage,
    .GetApiVersion = GetApiVersion,
    .PostMessageRecord = PostMessageRecord,
    .SendMessageRecord = SendMessageRecord,
    .SaveBufferToUsbFile = SaveBufferToUsbSeam,
    .MessageBox = MessageBox,
    .MessageBoxWithTimeout = MessageBoxWithTimeout,
    .InputText = InputText,
    .InputTextEx = InputTextEx,
    .OpenFileDialog = OpenFileDialog,
    .ShowChoiceList = ShowChoiceList,
    .RunProgressDialog = RunProgressDialog,
    .CreateProgressDialog = CreateProgressDialog,
    .CreateProgressDialogEx = CreateProgressDialogEx,
    .CreateWindow = CreateWindow,
    .DestroyWindow = DestroyWindow,
    .SendMessageRecordTo = SendMessageRecordTo,
    .PostMessageRecordTo = PostMessageRecordTo,
    .PostLowPriorityMessageTo = PostLowPriorityMessageTo,
    .ShowWindow = ShowWindow,
    .IsWindowVisible = IsWindowVisible,
    .SetWindowPos = SetWindowPos,
    .GetWindowId = GetWindowId,
    .GetWindowClass = GetWindowClass,
    .GetWindowStyleTag = GetWindowStyleTag,
    .SetParent = SetParent,
    .GetParentWindow = GetParentWindow,
    .SetCapture = SetCapture,
    .SetWindowText = SetWindowText,
    .GetWindowText = GetWindowText,
    .EnableWindow = EnableWindow,
    .SetWindowValue = SetWindowValue,
    .GetWindowValue = GetWindowValue,
    .SetWindowUserData = SetWindowUserData,
    .GetWindowUserData = GetWindowUserData,
    .UnlinkChild = UnlinkChild,
    .BringWindowToTop = BringWindowToTop,
    .GetWindowRect = GetWindowRect,
    .GetClientRect = GetClientRect,
    .GetWindowSize = GetWindowSize,
    .BeginPaint = BeginPaint,
    .EndPaint = EndPaint,
    .SendToDescendants = SendToDescendants,
    .PostToChildren = PostToChildren,
    .DefWindowProc = DefWindowProc,
    .HandleWindowDrag = HandleWindowDrag,
    .InvalidateRect = InvalidateRect,
    .RedrawWindow = RedrawWindow,
    .ClientToScreen = ClientToScreen,
    .ScreenToClient = ScreenToClient,
    .ShowMouseCursor = SetCursorVisible,
    .GetCursorShape = GetCursorShape,
    .SetCursorShape = SetCursorShape,
    .SetMouseCursorPos = SetMouseCursorPos,
    .SetFocus = SetFocus,
    .IsWindowFocusable = IsWindowFocusable,
    .GetFocus = GetFocus,
    .SetTimer = SetTimer,
    .ResetTimer = ResetTimer,
    .KillTimer = KillTimer,
    .FindChild = FindChild,
    .FindDescendant = FindDescendant,
    .RunModal = RunModal,
    .GetDialogClientRect = GetDialogClientRect,
    .FitDialog = FitDialog,
    .CreateImageButton = CreateImageButton,
    .CreateHoverImage = CreateHoverImage,
    .CreateButton = CreateButton,
    .CreateSkinButton = CreateSkinButton,
    .CreateLabel = CreateLabel,
    .CreateEdit = CreateEdit,
    .CreateCheckBox = CreateCheckBox,
    .CreateRadioButton = CreateRadioButton,
    .CreateRadioGroup = CreateRadioGroup,
    .CreateListBox = CreateListBox,
    .CreatePopupList = CreatePopupList,
    .CreateComboBox = CreateComboBox,
    .CreateLabeledComboBox = CreateLabeledComboBox,
    .CreateCheckList = CreateCheckList,
    .CreateGroupBox = CreateGroupBox,
    .CreateValueBar = CreateValueBar,
    .CreateScrollBar = CreateScrollBar,
    .CreateMessageWindow = CreateMessageWindow,
    .CreateQuestionList = CreateQuestionList,
    .GetTargetWindowWidth = GetTargetWindowWidth,
    .GetTargetWindowHeight = GetTargetWindowHeight,
    .GetThemeColour = GetThemeColour,
    .GetThemeImage = GetThemeImage,
    .GetThemeImage2 = GetThemeImage,
    .GetOrCreateThemeImage = GetOrCreateThemeImage,
    .GetWindowId2 = GetWindowId,
    .GetWindowClassAndTag = GetWindowClassAndTag,
    .InitImage = InitImage,
    .FreeImagePixels = FreeImagePixels,
    .CreateImage = CreateImage,
    .DestroyImage = DestroyImage,
    .CopyImage = CopyImage,
    .RotateImage = RotateImage,
    .MirrorImage = MirrorImage,
    .FlipImage = FlipImage,
    .ScaleImage = ScaleImage,
    .Blit = Blit,
    .StretchBlit = StretchBlit,
    .FillImageRect = FillImageRect,
    .GradientFillImage = GradientFillImage,
    .DrawImageLine = DrawImageLine,
    .FrameImageRect = FrameImageRect,
    .ColourKeyImage = ColourKeyImage,
    .SetImageAlpha = SetImageAlpha,
    .GetPixel = GetPixel,
    .SetPixel = SetPixel,
    .BlurImage = BlurImage,
    .ResolveImage = ResolveImage,
    .BlitThreeSlice = BlitThreeSlice,
    .DrawImagePart = DrawImagePart,
    .DrawImage = DrawImage,
    .DrawImageStretched = DrawImageStretched,
    .DrawImageScaled = DrawImageScaled,
    .ShadeRect = ShadeRect,
    .DrawLine = DrawLine,
    .FrameRect = FrameRect,
    .FillRect = FillRect,
    .GradientFillRect = GradientFillRect,
    .SetPaintFont = SetPaintFont,
    .SetPaintFontSize = SetPaintFontSize,
    .SetPaintFontColour = SetPaintFontColour,
    .DrawText = DrawText,
    .DrawTextId = DrawTextId,
    .DrawTextClipped = DrawTextClipped,
    .MeasureText = MeasureText,
    .MeasureTextId = MeasureTextId,
    .DrawTiledThirds = DrawTiledThirds,
    .DrawImageRegion = DrawImageRegion,
    .DrawNineSlice = DrawNineSlice,
    .DrawTaperedHLine = DrawTaperedHLine,
    .DrawTaperedVLine = DrawTaperedVLine,
    .DrawThreeSlice = DrawThreeSlice,
    .TileImage = TileImage,
    .GetString = GetString,
    .ResolveText = ResolveText,
    .AccessBackupSlot = AccessBackupSlot,
    .DecodeImage = DecodeImage,
    .PluginLoadImages = PluginLoadImages,
    .PluginFreeImages = PluginFreeImages,
    .RegisterDynamicClass = RegisterDynamicClass,
    .UnregisterClass = UnregisterClass,
    .RegisterClass = RegisterClass,
    .SubclassClass = SubclassClass,
    .GetParentClass = GetParentClass,
    .GetClassProc = GetClassProc,
    .GetClassDataSize = GetClassDataSize,
    .AllocClassInitData = AllocClassInitData,
    .GetClassData = GetClassData,
    .GetWindowClassData = GetWindowClassData,
    .CallClassChain = CallClassChain,
    .CallParentClass = CallParentClass,
    .ComposeImageRowSpaced = ComposeImageRowSpaced,
    .ComposeImageColumn = ComposeImageColumn,
    .ComposeImageRow = ComposeImageRow,
    .ComposeNineSliceImage = ComposeNineSliceImage,
    .ReplaceImageColour = ReplaceImageColour,
    .ReplaceImageRgb = ReplaceImageRgb,
    .ShiftImageBrightness = ShiftImageBrightness,
    .FillImageRgb = FillImageRgb,
    .ScaleImageAlpha = ScaleImageAlpha,
    .BuildThemeImages = BuildThemeImages,
    .DrawHeaderImage = DrawHeaderImage,
    .DrawAdvancedModeTitle = DrawAdvancedModeTitle,
    .DrawHeaderText = DrawHeaderText,
    .ApplyThemeStyle = ApplyThemeStyle,
    .ApplyThemeStyleWithImage = ApplyThemeStyleWithImage,
    .GetSkin = GetSkin,
    .InternSkin = InternSkin,
    .GetStateSkins = GetStateSkins,
    .SetStateSkins = SetStateSkins,
    .GetActiveTheme = GetActiveTheme,
    .LoadAddOns = LoadAddOns,
    .ReadFileByPath = ReadFileByPath,
    .WriteFileByPath = WriteFileByPath,
    .MessageBoxEx = MessageBoxEx,
    .QueryThemePlugins = QueryThemePlugins,
    .RunInsideHost = RunInsideHost,
    .RefreshFromHost = RefreshFromHost,
    .SelectFont = SelectFont,
    .MeasureTextWithFont = MeasureTextWithFont,
    .MessageBoxDetails = MessageBoxDetails,
    .DrawEllipse = DrawEllipse,
    .DrawEllipseInWindow = DrawEllipseInWindow,
    .DrawRoundedRect = DrawRoundedRect,
    .DrawRoundedRectInWindow = DrawRoundedRectInWindow,
    .DrawGradientArc = DrawGradientArc,
    .DrawGradientArcInWindow = DrawGradientArcInWindow,
    .DrawColourWheel = DrawColourWheel,
    .DrawColourWheelInWindow = DrawColourWheelInWindow,
    .ExtractZipEntry = ExtractZipEntry,
    .IsWindowOfClass = IsWindowOfClass,
};

}  // namespace setup_gui
