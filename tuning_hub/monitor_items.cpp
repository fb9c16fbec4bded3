// The board's monitor items and fan-control map (board data).
#include "monitor.h"

namespace tuning_hub {
namespace {

// X3 and X11 leave the reading unscaled and only apply the factor. A row with its own ratio
// multiplies first: with {16490, 10000, 3} a reading of 1000 becomes 1649, then 4947.
constexpr TUNING_MONITOR_SCALER ONE = {1, 1, 1}, X3 = {1, 1, 3}, X11 = {1, 1, 11};
constexpr UINT32 NS = TUNING_SENSOR_NOT_STORED;
constexpr UINT8 NOFAN = 0xFF;

struct FAN {
  UINT32 ControlItem, FirstPoint;
  UINT8 Chip, ControlChannel, FirstPointChannel;
};
// The index is the fan number, and it alone fixes where a fan's settings sit in the sensor
// variable, so swapping rows would make each fan read the other's bytes.
constexpr FAN mFans[8] = {
    {76, 161, TUNING_CHIP_EC, 0, 6},   {77, 170, TUNING_CHIP_EC, 4, 42},
    {80, 179, TUNING_CHIP_EC, 1, 15},  {81, 188, TUNING_CHIP_EC, 2, 24},
    {82, 197, TUNING_CHIP_EC, 3, 33},  {83, 206, TUNING_CHIP_SIO, 2, 27},
    {84, 215, TUNING_CHIP_SIO, 0, 9},  {85, 224, TUNING_CHIP_SIO, 1, 18},
};
// Each fan owns 45 consecutive bytes from byte 10, right after the 10-byte header: 9 for the
// control item, then 9 points of 4 bytes. Fan 2 starts at byte 100 and fan 7 ends at byte 369.
constexpr UINT32 FanBlock(UINT32 Fan) { return 10 + 45 * Fan; }
constexpr UINTN mPoints = 9;

constexpr TUNING_MONITOR_ITEM mFixedItems[] = {
    // voltages
    {0, TUNING_CHIP_EC, TUNING_MONITOR_VOLTAGE, 0, NOFAN, X3, NS},
    {1, TUNING_CHIP_EC, TUNING_MONITOR_VOLTAGE, 4, NOFAN, X3, NS},
    {2, TUNING_CHIP_EC, TUNING_MONITOR_VOLTAGE, 1, NOFAN, {16490, 10000, 3}, NS},
    {3, TUNING_CHIP_EC, TUNING_MONITOR_VOLTAGE, 3, NOFAN, {2500, 1000, 3}, NS},
    {5, TUNING_CHIP_SIO, TUNING_MONITOR_VOLTAGE, 2, NOFAN, X11, NS},
    {6, TUNING_CHIP_EC, TUNING_MONITOR_VOLTAGE, 2, NOFAN, {9000, 1500, 3}, NS},
    {8, TUNING_CHIP_EC, TUNING_MONITOR_VOLTAGE, 6, NOFAN, X3, NS},
    {12, TUNING_CHIP_EC, TUNING_MONITOR_VOLTAGE, 5, NOFAN, X3, NS},
    // temperatures
    {15, TUNING_CHIP_EC, TUNING_MONITOR_TEMPERATURE, 2, NOFAN, ONE, NS},
    {19, TUNING_CHIP_EC, TUNING_MONITOR_TEMPERATURE, 0, NOFAN, ONE, NS},
    {20, TUNING_CHIP_SIO, TUNING_MONITOR_TEMPERATURE, 2, NOFAN, ONE, NS},
    {21, TUNING_CHIP_EC, TUNING_MONITOR_TEMPERATURE, 4, NOFAN, ONE, NS},
    {22, TUNING_CHIP_EC, TUNING_MONITOR_TEMPERATURE, 3, NOFAN, ONE, NS},
    // fan speeds
    {27, TUNING_CHIP_EC, TUNING_MONITOR_FAN_SPEED, 0, NOFAN, ONE, NS},
    {28, TUNING_CHIP_EC, TUNING_MONITOR_FAN_SPEED, 4, NOFAN, ONE, NS},
    {31, TUNING_CHIP_EC, TUNING_MONITOR_FAN_SPEED, 1, NOFAN, ONE, NS},
    {32, TUNING_CHIP_EC, TUNING_MONITOR_FAN_SPEED, 2, NOFAN, ONE, NS},
    {33, TUNING_CHIP_EC, TUNING_MONITOR_FAN_SPEED, 3, NOFAN, ONE, NS},
    {34, TUNING_CHIP_SIO, TUNING_MONITOR_FAN_SPEED, 2, NOFAN, ONE, NS},
    {35, TUNING_CHIP_SIO, TUNING_MONITOR_FAN_SPEED, 0, NOFAN, ONE, NS},
    {36, TUNING_CHIP_SIO, TUNING_MONITOR_FAN_SPEED, 1, NOFAN, ONE, NS},
    // stop switches and duties (one byte each in the sensor variable)
    {90, TUNING_CHIP_EC, TUNING_MONITOR_FAN_STOP, 0, NOFAN, ONE, 561},
    {91, TUNING_CHIP_EC, TUNING_MONITOR_FAN_STOP, 1, NOFAN, ONE, 563},
    {92, TUNING_CHIP_EC, TUNING_MONITOR_FAN_STOP, 2, NOFAN, ONE, 564},
    {93, TUNING_CHIP_EC, TUNING_MONITOR_FAN_STOP, 3, NOFAN, ONE, 565},
    {94, TUNING_CHIP_EC, TUNING_MONITOR_FAN_STOP, 4, NOFAN, ONE, 562},
    {96, TUNING_CHIP_SIO, TUNING_MONITOR_FAN_STOP, 0, NOFAN, ONE, 567},
    {97, TUNING_CHIP_SIO, TUNING_MONITOR_FAN_STOP, 1, NOFAN, ONE, 568},
    {98, TUNING_CHIP_SIO, TUNING_MONITOR_FAN_STOP, 2, NOFAN, ONE, 566},
    {99, TUNING_CHIP_EC, TUNING_MONITOR_DUTY, 0, NOFAN, ONE, 551},
    {101, TUNING_CHIP_EC, TUNING_MONITOR_DUTY, 1, NOFAN, ONE, 550},
    {102, TUNING_CHIP_EC, TUNING_MONITOR_DUTY, 2, NOFAN, ONE, 554},
    {103, TUNING_CHIP_EC, TUNING_MONITOR_DUTY, 3, NOFAN, ONE, 553},
    {104, TUNING_CHIP_EC, TUNING_MONITOR_DUTY, 4, NOFAN, ONE, 557},
    {105, TUNING_CHIP_SIO, TUNING_MONITOR_DUTY, 0, NOFAN, ONE, 556},
    {106, TUNING_CHIP_SIO, TUNING_MONITOR_DUTY, 1, NOFAN, ONE, 558},
    {107, TUNING_CHIP_SIO, TUNING_MONITOR_DUTY, 2, NOFAN, ONE, 552},
    {153, TUNING_CHIP_EC, TUNING_MONITOR_TEMPERATURE, 1, NOFAN, ONE, NS},
    {154, TUNING_CHIP_SIO, TUNING_MONITOR_TEMPERATURE, 0, NOFAN, ONE, NS},
    {157, TUNING_CHIP_EC, TUNING_MONITOR_TEMPERATURE, 5, NOFAN, ONE, NS},
    {158, TUNING_CHIP_SIO, TUNING_MONITOR_TEMPERATURE, 1, NOFAN, ONE, NS},
};
constexpr UINTN mFixedCount = sizeof mFixedItems / sizeof mFixedItems[0];
// Each fan adds ten items, its control item and nine points, so 41 fixed items give 121 in all.
constexpr UINTN mItemCount = mFixedCount + 8 * (1 + mPoints);

// The struct lets a constexpr function return the array by value; the extra element holds the end
// marker.
struct ITEMS {
  TUNING_MONITOR_ITEM Item[mItemCount + 1];
};

// Fixed items first, then every fan's control item and points; sorted by id.
constexpr ITEMS MakeItems() {
  ITEMS T = {};
  UINTN N = 0;
  for (const TUNING_MONITOR_ITEM &I : mFixedItems) T.Item[N++] = I;
  for (UINT8 Fan = 0; Fan < 8; ++Fan) {
    const FAN &F = mFans[Fan];
    T.Item[N++] = {F.ControlItem, F.Chip, TUNING_MONITOR_FAN_CONTROL, F.ControlChannel, Fan, ONE, FanBlock(Fan)};
    // A point's SensorPosition is its fan's mode byte, not its own bytes, which come from the fan
    // map. Fan 1, point 3 becomes id 173, channel 45, position 55.
    for (UINT8 K = 0; K < mPoints; ++K)
      T.Item[N++] = {F.FirstPoint + K, F.Chip, TUNING_MONITOR_FAN_CONTROL, (UINT8)(F.FirstPointChannel + K),
                     Fan, ONE, FanBlock(Fan)};
  }
  // Walkers of the list follow id order, so stored settings reach the control items (76-85) first,
  // then the stop switches and duties (90-107), and the curve points (161-232) last.
  for (UINTN A = 0; A < N; ++A)
    for (UINTN B = A + 1; B < N; ++B)
      if (T.Item[B].Id < T.Item[A].Id) {
        TUNING_MONITOR_ITEM X = T.Item[A];
        T.Item[A] = T.Item[B];
        T.Item[B] = X;
      }
  T.Item[N] = {TUNING_MONITOR_ITEM_END, 0, 0, 0, NOFAN, ONE, NS};
  return T;
}
constexpr ITEMS mItems = MakeItems();

// Byte 608, the off byte of fan 7, is the last one used. This checks only the position held in
// each item; the positions in the fan map are not covered.
constexpr bool ItemsFitSensorVariable() {
  for (const TUNING_MONITOR_ITEM &I : mItems.Item)
    if (I.SensorPosition != NS && I.SensorPosition >= 609) return false;
  return true;
}
static_assert(ItemsFitSensorVariable());

// Presets of a fan's curve: temperature and duty per point; the control item's bytes.
constexpr UINT8 mPresetTemperature[mPoints] = {20, 30, 40, 50, 60, 65, 70, 75, 80};
constexpr UINT8 mPresetDuty[mPoints] = {66, 87, 108, 129, 171, 213, 255, 255, 255};

// Each byte is widened to 64 bits before its shift, since shifting a promoted int by 32 or more is
// undefined. Pack(0, 20, 70, 66, 17, 3, 2) gives 0x0203001142461400.
constexpr UINT64 Pack(UINT8 B0, UINT8 B1, UINT8 B2, UINT8 B3, UINT16 Word, UINT8 B6, UINT8 B7) {
  return UINT64{B0} | UINT64{B1} << 8 | UINT64{B2} << 16 | UINT64{B3} << 24 | UINT64{Word} << 32 |
         UINT64{B6} << 48 | UINT64{B7} << 56;
}

struct MAP {
  TUNING_FAN_MAP_ROW Row[8 * (1 + mPoints) + 1];
};

constexpr MAP MakeMap() {
  MAP M = {};
  UINTN N = 0;
  for (UINT32 Fan = 0; Fan < 8; ++Fan) {
    INT32 B = (INT32)FanBlock(Fan);
    // One off byte per fan, 601 to 608, shared by its ten rows; a nonzero value clears the word
    // field of each setting.
    INT32 Off = 601 + (INT32)Fan;
    // The word takes two bytes, B + 5 and B + 6, low byte first, which is why the next field
    // starts at B + 7.
    M.Row[N++] = {mFans[Fan].ControlItem, B, Off, {B + 1, B + 2, B + 3, B + 4}, B + 5, B + 7, B + 8,
                  Pack(0, 20, 70, 66, 17, 3, 2), 17, {0, 20, 66}};
    for (UINT32 K = 0; K < mPoints; ++K) {
      // For fan 1, point 2, B is 55 and P is 72: temperature at 72, duty at 73, word at 74 and 75.
      // The -1 entries fail the bounds check, so setting bytes 0 and 2 keep their preset values.
      INT32 P = B + 9 + 4 * (INT32)K;
      M.Row[N++] = {mFans[Fan].FirstPoint + K, B, Off, {-1, P, -1, P + 1}, P + 2, B + 7, B + 8,
                    Pack(0, mPresetTemperature[K], 70, mPresetDuty[K], 17, 3, 2), 17,
                    {0, mPresetTemperature[K], mPresetDuty[K]}};
    }
  }
  // The zeroed row ends the search in FindFanMapRow.
  M.Row[N] = {};
  return M;
}
constexpr MAP mMap = MakeMap();
static_assert(mMap.Row[0].ItemId == 76 && mMap.Row[1].BytePosition[1] == 19 && mMap.Row[1].WordPosition == 21);

}  // namespace

// An array cannot be initialised from another array, so the elements are spelled out by index, end
// marker included. A new fixed item needs another R() entry here, or the size check below fails.
const TUNING_MONITOR_ITEM gTuningMonitorItems[] = {
#define R(n) mItems.Item[n]
#define R10(n) R(n), R(n + 1), R(n + 2), R(n + 3), R(n + 4), R(n + 5), R(n + 6), R(n + 7), R(n + 8), R(n + 9)
    R10(0), R10(10), R10(20), R10(30), R10(40), R10(50), R10(60), R10(70), R10(80), R10(90),
    R10(100), R10(110), R(120), R(121),
#undef R10
#undef R
};
static_assert(sizeof gTuningMonitorItems / sizeof gTuningMonitorItems[0] == mItemCount + 1);

const TUNING_FAN_MAP_ROW *FindFanMapRow(UINT32 ItemId) {
  for (const TUNING_FAN_MAP_ROW &R : mMap.Row) {
    // This test must come before the match: id 0 is a real voltage item and would otherwise match
    // the end row instead of giving NULL.
    if (R.ItemId == 0) break;
    if (R.ItemId == ItemId) return &R;
  }
  return nullptr;
}

}  // namespace tuning_hub
