// The boot sequence lists over the engine's boot data: which slots and records make the
// option list, the boot-now list from "BootNowCount", moves and drags, and the write-back
// that leaves hidden and empty slots where they were.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine_boot_fixture.h"
#include "front_end/boot_lists.h"
#include "host/standins/setup_boot_data.h"
#include "library/uefi_lib.h"
#include "setup_companion/companion_variables.h"
#include "setup_gui/gui_status.h"

namespace setup_gui_test {
namespace {

using namespace setup_gui;
using host::standins::SetupBootOption;

// Describes boot options in data_, publishes them with Install and reads them back through the
// list functions. Options and order are set up before Install; a test that changes them later
// calls data_.Layout() before collecting again. ForgetBootData runs before the base teardown, so
// no boot data is carried into the next test.
class BootListsTest : public EngineBootFixture {
 public:
  void TearDown() override {
    ForgetBootData();
    EngineBootFixture::TearDown();
  }
  void Install() { ASSERT_EQ(data_.Install(*boot_), EFI_SUCCESS); }
  void Option(uint16_t Number, std::u16string Name, uint16_t Flags = 0) {
    SetupBootOption O;
    O.number = Number;
    O.name = std::move(Name);
    O.flags = Flags;
    data_.AddOption(O);
  }
  // A legacy option standing for several devices. The boot-now list shows the device names, never
  // the name "Group".
  void Group(uint16_t Number, uint8_t Type, std::vector<std::u16string> Devices) {
    SetupBootOption O;
    O.number = Number;
    O.name = u"Group";
    O.legacy = true;
    O.bbs_device_type = Type;
    O.legacy_devices = std::move(Devices);
    data_.AddOption(O);
  }
  // Takes raw bytes so that tests can write odd sizes. The count is little-endian: {4, 0} means 4.
  void SetBootNowCount(std::vector<uint8_t> Bytes) {
    ASSERT_EQ(gRT->SetVariable((CHAR16 *)u"BootNowCount", (EFI_GUID *)&gBootNowCountVariableGuid,
                               EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS,
                               Bytes.size(), Bytes.data()),
              EFI_SUCCESS);
  }
  static std::u16string Name(const SETUP_BOOT_ENTRY &E) {
    std::u16string S;
    // Bounded by the array as well as by a zero, since a cut name can fill the whole array without
    // a terminator.
    for (CHAR16 C : E.Name) {
      if (C == 0) break;
      S += C;
    }
    return S;
  }

  host::standins::SetupBootData data_;
  SETUP_BOOT_ENTRY entries_[SETUP_BOOT_ENTRY_MAX] = {};
};

// The low byte of a slot is the option number and 0xFF marks an empty slot. With four options, the
// first four slots are walked: empty, hidden option 2, option 3, empty. Only option 3 is left.
TEST_F(BootListsTest, CollectSkipsEmptySlotsAndHiddenOptionsAndMarksUefi) {
  Option(1, u"UEFI: USB Stick");
  Option(2, u"Hidden Disk", SETUP_BOOT_OPTION_HIDDEN);
  Group(3, 6, {u"SATA Disk"});
  Option(4, u"Network UEFI: PXE");
  // Slot values carry a high byte the list must not lose.
  data_.SetBootOrder({0x00FF, 0x0102, 0x0203, 0x00FF, 0x0301, 0x0004});
  Install();
  engine_.SetValue(SETUP_VALUE_HIDE_HIDDEN_BOOT_OPTIONS, 1);
  // Only as many slots as there are options are walked: slot 4 (option 1) is beyond them.
  ASSERT_EQ(CollectBootEntries(entries_), 1);
  EXPECT_EQ(entries_[0].OptionNumber, 3);
  EXPECT_EQ(entries_[0].DeviceType, 6);
  EXPECT_EQ(entries_[0].Flags, 0);

  // Now all four options lie within the first four slots, and with hiding off option 2 is listed
  // too. The list follows the slot order 1, 2, 4, 3, not the option numbers.
  data_.SetBootOrder({0x0301, 0x0102, 0x0004, 0x0203, 0x00FF});
  data_.Layout();
  engine_.SetValue(SETUP_VALUE_HIDE_HIDDEN_BOOT_OPTIONS, 0);
  ASSERT_EQ(CollectBootEntries(entries_), 4);
  EXPECT_EQ(entries_[0].OptionNumber, 1);
  EXPECT_EQ(entries_[0].Flags, SETUP_BOOT_ENTRY_UEFI);
  EXPECT_EQ(entries_[0].DeviceType, SETUP_BOOT_DEVICE_NOT_LEGACY);
  EXPECT_EQ(Name(entries_[0]), u"UEFI: USB Stick");
  EXPECT_EQ(entries_[1].OptionNumber, 2);
  EXPECT_EQ(entries_[2].OptionNumber, 4);
  EXPECT_EQ(entries_[2].Flags, SETUP_BOOT_ENTRY_UEFI);  // the mark anywhere in the name
  EXPECT_EQ(entries_[3].OptionNumber, 3);
}

TEST_F(BootListsTest, CollectErrorsAndCaps) {
  EXPECT_EQ(CollectBootEntries(nullptr), (INTN)GUI_STATUS_NULL_OBJECT);
  EXPECT_EQ(CollectBootEntries(entries_), (INTN)EFI_NOT_FOUND);  // no protocol
  std::vector<uint16_t> Order;
  for (uint16_t N = 0; N < 200; N++) {
    // Each name has 7 + 1 + 100 = 108 characters, more than an entry keeps. The numbers stay below
    // 0xFF, so no slot counts as empty and only the entry cap can shorten the list.
    Option(N, u"Option " + std::u16string(1, u'A' + N % 26) + std::u16string(100, u'x'));
    Order.push_back(N % 0xFF);
  }
  data_.SetBootOrder(Order);
  Install();
  ASSERT_EQ(CollectBootEntries(entries_), (INTN)SETUP_BOOT_ENTRY_MAX);
  EXPECT_EQ(entries_[127].OptionNumber, 127);
  EXPECT_EQ(entries_[127].Name[SETUP_BOOT_NAME_LENGTH - 1], u'x');  // cut at 80
}

TEST_F(BootListsTest, BootNowListExpandsGroupsAndBoundsTheCount) {
  Group(1, 5, {u"HDD One", u"HDD Two"});
  Option(2, u"UEFI Shell");
  Group(3, 3, {u"CD"});
  Install();
  EXPECT_EQ(CollectBootNowEntries(entries_), (INTN)EFI_NOT_FOUND);  // no variable

  // A count of zero is a valid empty list, unlike the missing variable above, which is an error.
  SetBootNowCount({0, 0});
  EXPECT_EQ(CollectBootNowEntries(entries_), 0);

  // The records expand to two disks, the shell and the CD, so a count of 4 takes in all of them.
  SetBootNowCount({4, 0, 0xAA, 0xBB});  // a longer variable: its first two bytes
  ASSERT_EQ(CollectBootNowEntries(entries_), 4);
  EXPECT_EQ(Name(entries_[0]), u"HDD One");
  EXPECT_EQ(Name(entries_[1]), u"HDD Two");
  EXPECT_EQ(entries_[1].DeviceType, 5);
  EXPECT_EQ(entries_[1].Flags, 0);
  EXPECT_EQ(Name(entries_[2]), u"UEFI Shell");
  EXPECT_EQ(entries_[2].Flags, SETUP_BOOT_ENTRY_UEFI);
  EXPECT_EQ(entries_[2].DeviceType, SETUP_BOOT_DEVICE_NOT_LEGACY);
  EXPECT_EQ(Name(entries_[3]), u"CD");

  // The OS can write any count: never more than the records cover or the buffer holds.
  SetBootNowCount({0xFF, 0xFF});
  EXPECT_EQ(CollectBootNowEntries(entries_), 4);
  // Now there are 304 records and a count of 200, so the size of the entry buffer is the limit
  // that applies.
  std::vector<std::u16string> Many(300, u"Disk");
  Group(4, 5, Many);
  data_.Layout();
  SetBootNowCount({200, 0});
  EXPECT_EQ(CollectBootNowEntries(entries_), (INTN)SETUP_BOOT_ENTRY_MAX);
}

TEST(BootDeviceIcon, ByDeviceTypeWithTypeOneForTheRest) {
  // Types 1 to 6 have an image each; 0, 7 and everything tested above fall back to the image of
  // type 1.
  const std::pair<UINT8, UINT32> Cases[] = {{0, 2364}, {1, 2364}, {2, 2324}, {3, 2314},
                                            {4, 2354}, {5, 2374}, {6, 2334}, {7, 2364},
                                            {0x80, 2364}, {0xFF, 2364}};
  for (const auto &[Type, Image] : Cases) EXPECT_EQ(BootDeviceIconImage(Type), Image) << (int)Type;
}

// Starts each test from the list 1, 3, 4, 5. Six options mean that six slots are walked: the empty
// one and hidden option 2 drop out, and option 6 in the last slot is not reached.
class BootOrderModelTest : public BootListsTest {
 public:
  void SetUp() override {
    BootListsTest::SetUp();
    Option(1, u"A");
    Option(2, u"B", SETUP_BOOT_OPTION_HIDDEN);
    Option(3, u"C");
    Option(4, u"D");
    Option(5, u"E");
    Option(6, u"F");
    data_.SetBootOrder({0x0101, 0x00FF, 0x0002, 0x0203, 0x0004, 0x0305, 0x00FF, 0x0006});
    Install();
    engine_.SetValue(SETUP_VALUE_HIDE_HIDDEN_BOOT_OPTIONS, 1);
    model_ = std::make_unique<BOOT_ORDER_MODEL>();
    ASSERT_EQ(LoadBootOrderModel(model_.get(), FALSE), 4);  // 1 3 4 5 (6 beyond the count)
  }
  // Order maps a shown position to an index in Entries. Moves rearrange Order, so the list has to
  // be read through it.
  std::vector<int> Shown() {
    std::vector<int> S;
    for (UINTN P = 0; P < model_->Count; P++) S.push_back(model_->Entries[model_->Order[P]].OptionNumber);
    return S;
  }
  std::unique_ptr<BOOT_ORDER_MODEL> model_;
};

TEST_F(BootOrderModelTest, MovesStayInsideTheList) {
  struct Case { UINTN position; INTN delta; INTN result; std::vector<int> shown; bool changed; };
  const Case Cases[] = {
      {0, -1, 0, {1, 3, 4, 5}, false},
      {3, +1, 3, {1, 3, 4, 5}, false},
      {4, -1, -1, {1, 3, 4, 5}, false},
      {0, +1, 1, {3, 1, 4, 5}, true},
      {3, -1, 2, {1, 3, 5, 4}, true},
  };
  for (const Case &C : Cases) {
    // Loading again restores the order and clears Changed, so each case starts fresh. A move past
    // either end returns the entry's own position, while a position outside the list returns -1;
    // neither may set Changed.
    ASSERT_EQ(LoadBootOrderModel(model_.get(), FALSE), 4);
    EXPECT_EQ(MoveBootEntry(model_.get(), C.position, C.delta), C.result) << C.position;
    EXPECT_EQ(Shown(), C.shown) << C.position;
    EXPECT_EQ(model_->Changed != FALSE, C.changed) << C.position;
  }
}

TEST_F(BootOrderModelTest, DragsDropInTheMiddleAtTheEndOrBack) {
  // The dragged entry leaves the list, so three remain until it is dropped.
  EXPECT_EQ(BeginBootEntryDrag(model_.get(), 0), 0);
  EXPECT_EQ(model_->Count, 3u);
  EXPECT_EQ(StoreBootOrder(model_.get()), EFI_NOT_STARTED);
  // Rows are 64 high, so 192 lies just below the three remaining entries and gives -1. Ending the
  // drag with -1 appends the entry, at position 3.
  EXPECT_EQ(BootDropPosition(model_.get(), 0, 64 * 3), -1);
  EXPECT_EQ(EndBootEntryDrag(model_.get(), BootDropPosition(model_.get(), 0, 64 * 3)), 3);
  EXPECT_EQ(Shown(), (std::vector<int>{3, 4, 5, 1}));  // beyond the last: appended
  EXPECT_TRUE(model_->Changed);

  ASSERT_EQ(LoadBootOrderModel(model_.get(), FALSE), 4);
  BeginBootEntryDrag(model_.get(), 3);
  // A y of 10 is within the first row, and with 1 as the starting position the drop lands at 1.
  // Option 5 therefore goes between 1 and 3.
  EXPECT_EQ(EndBootEntryDrag(model_.get(), BootDropPosition(model_.get(), 1, 10)), 1);
  EXPECT_EQ(Shown(), (std::vector<int>{1, 5, 3, 4}));

  ASSERT_EQ(LoadBootOrderModel(model_.get(), FALSE), 4);
  BeginBootEntryDrag(model_.get(), 2);
  EXPECT_EQ(EndBootEntryDrag(model_.get(), 2), 2);  // back where it came from
  EXPECT_FALSE(model_->Changed);
  EXPECT_EQ(EndBootEntryDrag(model_.get(), 0), -1);  // no drag

  // The boot-now list is for choosing only: with two entries loaded, both a move and a drag are
  // refused.
  BOOT_ORDER_MODEL *BootNow = model_.get();
  SetBootNowCount({2, 0});
  ASSERT_EQ(LoadBootOrderModel(BootNow, TRUE), 2);
  EXPECT_EQ(MoveBootEntry(BootNow, 0, 1), -1);
  EXPECT_EQ(BeginBootEntryDrag(BootNow, 0), -1);
}

// The new order 3, 1, 5, 4 goes into slots 0, 3, 4 and 5 in turn. Whole slot values move, so
// option 3 arrives in slot 0 as 0x0203. A successful store clears Changed, and a second one has
// nothing to write.
TEST_F(BootOrderModelTest, StoreWritesOnlyTheSlotsItRead) {
  MoveBootEntry(model_.get(), 3, -1);  // 1 3 5 4
  MoveBootEntry(model_.get(), 0, +1);  // 3 1 5 4
  EXPECT_EQ(StoreBootOrder(model_.get()), EFI_SUCCESS);
  EXPECT_FALSE(model_->Changed);
  // Slots 0, 3, 4, 5 held the list; the hidden, empty and uncounted slots keep theirs,
  // and each option keeps its high byte.
  EXPECT_EQ(data_.BootOrder(), (std::vector<uint16_t>{0x0203, 0x00FF, 0x0002, 0x0101, 0x0305,
                                                      0x0004, 0x00FF, 0x0006}));
  EXPECT_EQ(StoreBootOrder(model_.get()), EFI_NOT_STARTED);

  // A list of another length than the engine's is dropped.
  ASSERT_EQ(LoadBootOrderModel(model_.get(), FALSE), 4);
  MoveBootEntry(model_.get(), 0, +1);
  // Three entries no longer match the four slots that were read, so there is no sound way to
  // assign them and the store is refused.
  model_->Count = 3;
  EXPECT_EQ(StoreBootOrder(model_.get()), EFI_ABORTED);
  // An engine order that shrank since the collect is not written past its end.
  ASSERT_EQ(LoadBootOrderModel(model_.get(), FALSE), 4);
  MoveBootEntry(model_.get(), 0, +1);
  // The slots remembered from the load go up to 5, but the engine now has only two. The store must
  // fail as a whole, leaving even the slot that still exists untouched.
  data_.SetBootOrder({0x0101, 0x00FF});
  data_.Layout();
  EXPECT_EQ(StoreBootOrder(model_.get()), EFI_ABORTED);
  EXPECT_EQ(data_.BootOrder(), (std::vector<uint16_t>{0x0101, 0x00FF}));
}

}  // namespace
}  // namespace setup_gui_test
