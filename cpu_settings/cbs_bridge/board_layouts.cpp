// The board mapping's field places in the two builds, and their override records.
#include "board_layout.h"
#include "cpu_settings/cbs_kit_layout.h"

namespace cbs_bridge {
namespace {

// Short forms for the tables below: P lets the profile step write an entry, M lets the manual step
// write it, and P | M allows both.
constexpr UINT8 P = TIMING_USE_PROFILE, M = TIMING_USE_MANUAL;
constexpr UINT8 NONE8 = 0xFF;
constexpr UINT16 NONE16 = 0xFFFF;
constexpr UINT32 ANY32 = 0xFFFFFFFF;

// Entries 19-30 sit three bytes apart from First on.
constexpr CBS_TIMING_FIELD Third(UINT16 First, UINTN n) {
  // n counts from entry 19. The control byte is at First + 3n and the 16-bit value follows it:
  // Third(140, 2) is entry 21, with control 146 and value 147.
  return {static_cast<UINT16>(First + 3 * n), static_cast<UINT16>(First + 3 * n + 1), 0, P | M};
}
// The value sits right behind its control byte: Plain(101) has control 101 and its value in bytes
// 102 and 103.
constexpr CBS_TIMING_FIELD Plain(UINT16 Control, UINT8 Use = P | M) {
  return {Control, static_cast<UINT16>(Control + 1), 0, Use};
}

// One record: data rate 6200 and above, every key "any", no values.
constexpr MEMORY_OVERRIDE_RECORD mStxKrkOverrides[] = {
    {ANY32, NONE8, NONE8, NONE8, NONE8, NONE8, {}, ANY32, 65535, 6200, NONE8, NONE8, NONE8,
     {NONE8, NONE8, NONE8, NONE8, NONE8, NONE8, NONE8, NONE8, NONE8, NONE8, NONE8, NONE8, NONE8,
      NONE8, NONE8},
     {}, NONE16, NONE16, NONE16, {NONE16, NONE16, NONE16}},
};

// Only the two board-validated rows are known; the table's other rows are not filled in.
constexpr MEMORY_OVERRIDE_RECORD mPhxOverrides[] = {
    // Modules of 0x6000 at 10000 MT/s and above.
    {ANY32, NONE8, NONE8, NONE8, NONE8, NONE8, {}, 0x6000, 65535, 10000, NONE8, NONE8, NONE8,
     {NONE8, NONE8, NONE8, NONE8, 5, 5, NONE8, NONE8, NONE8, NONE8, 0x78, 0x78, NONE8, NONE8,
      NONE8},
     {}, NONE16, 825, 1205, {NONE16, NONE16, NONE16}},
    // Any module at 7800 MT/s and above.
    {ANY32, NONE8, NONE8, NONE8, NONE8, NONE8, {}, ANY32, 65535, 7800, NONE8, NONE8, NONE8,
     {NONE8, NONE8, NONE8, NONE8, NONE8, NONE8, NONE8, NONE8, NONE8, NONE8, NONE8, NONE8, NONE8,
      NONE8, NONE8},
     {}, NONE16, 850, NONE16, {NONE16, NONE16, NONE16}},
};

// The initialisers are positional, so their order must follow CBS_BOARD_LAYOUT. Timing entries 1
// to 3 share control byte 104: the profile step writes entry 1 to both 1223 and 1225, while the
// manual step writes entry 2 to 1223 and entry 3 to 1225.
constexpr CBS_BOARD_LAYOUT mBoardStxKrk = {
    FALSE,
    98, 99, 95, 199, 68, 378,
    {654, 933}, {655, 656, 657, 658}, {934, 935},
    {176, 177, 178, 179}, {180, 181, 182, 183, 184}, 185, {186, 187, 188, 189, 190},
    0, 0, 0,
    {Plain(101), {104, 1223, 1225, P}, {104, 1223, 0, M}, {104, 1225, 0, M}, Plain(107),
     Plain(110), Plain(113), Plain(116), Plain(1236), Plain(119), Plain(122), Plain(125),
     Plain(128), Plain(131), Plain(134), {}, {}, {}, Plain(137), Third(140, 0),
     Third(140, 1), Third(140, 2), Third(140, 3), Third(140, 4), Third(140, 5), Third(140, 6),
     Third(140, 7), Third(140, 8), Third(140, 9), Third(140, 10), Third(140, 11)},
    149, 6000,
    48, 56, 58, 0, 145, 147, 0, 388, 389, 393, 398, 399, 408, {409, 411, 413}, 417, 415, 0, 0,
    {452, 453}, {531, 534, 537}, {532, 535, 538},
    mStxKrkOverrides,
};

// Entries 2 and 3 are empty here and entry 1 has a control byte of its own, so it serves both
// steps. BankSwapMode is 0, which makes writes to it drop out.
constexpr CBS_BOARD_LAYOUT mBoardPhx = {
    TRUE,
    94, 95, 87, 0, 37, 402,
    {664, 869}, {665, 666, 667, 668}, {870, 871},
    {172, 173, 174, 175}, {176, 177, 178, 179, 180}, 181, {182, 183, 184, 185, 186},
    364, 366, 1079,
    {Plain(97), Plain(100), {}, {}, Plain(103), Plain(106), Plain(109), Plain(112),
     Plain(1253), Plain(115), Plain(118), Plain(121), Plain(124), Plain(127), Plain(130), {},
     {}, {}, Plain(133), Third(136, 0), Third(136, 1), Third(136, 2), Third(136, 3),
     Third(136, 4), Third(136, 5), Third(136, 6), Third(136, 7), Third(136, 8), Third(136, 9),
     Third(136, 10), Third(136, 11)},
    147, 4800,
    48, 56, 58, 139, 146, 148, 387, 384, 385, 389, 394, 395, 405, {406, 408, 410}, 414, 412, 430,
    432, {447, 448}, {450, 453, 456}, {451, 454, 457},
    mPhxOverrides,
};

}  // namespace

// The constexpr tables stay separate because the checks below need compile-time values; these
// copies give them external linkage.
const CBS_BOARD_LAYOUT gCbsBoardStxKrk = mBoardStxKrk;
const CBS_BOARD_LAYOUT gCbsBoardPhx = mBoardPhx;

// Only image offsets are checked here. AOD offsets are tested at run time by MAPPING::AodHas,
// since that variable's size varies.
static_assert(CbsBoardLayoutFits(mBoardStxKrk, gCbsKitStxKrkLayout.ImageSize));
static_assert(CbsBoardLayoutFits(mBoardPhx, gCbsKitPhxLayout.ImageSize));
// The speed offset is held in both the board and the kit layout, and the two must agree.
static_assert(mBoardStxKrk.MemorySpeed == gCbsKitStxKrkLayout.MemoryTargetSpeedOffset);
static_assert(mBoardPhx.MemorySpeed == gCbsKitPhxLayout.MemoryTargetSpeedOffset);
static_assert(mBoardPhx.UmaSize == gCbsKitPhxLayout.UmaFrameBufferSizeOffset);

}  // namespace cbs_bridge
