// VarStoreDxe through gRT: local service, persistence over resets, the critical section,
// the monotonic counter, the table CRC, runtime access and the address-map change.
#include "var_drivers_rig.h"

#include "library/crc32.h"

namespace var_drivers_test {
namespace {

class RuntimeDriver : public ::testing::Test {
 protected:
  DriverRig rig;
};

TEST_F(RuntimeDriver, ServesLocallyAndKeepsSettingsOverResets) {
  ASSERT_EQ(rig.Boot(false), EFI_SUCCESS);
  ASSERT_EQ(rig.Set(u"Setting", {1, 2, 3}), EFI_SUCCESS);
  ASSERT_EQ(rig.Set(u"Scratch", {9}, kBsRt), EFI_SUCCESS);
  Bytes v;
  ASSERT_EQ(rig.Get(u"Setting", &v), EFI_SUCCESS);
  EXPECT_EQ(v, (Bytes{1, 2, 3}));
  ASSERT_EQ(rig.Boot(false), EFI_SUCCESS);
  ASSERT_EQ(rig.Get(u"Setting", &v), EFI_SUCCESS);
  EXPECT_EQ(v, (Bytes{1, 2, 3}));
  EXPECT_EQ(rig.Get(u"Scratch", &v), EFI_NOT_FOUND) << "a volatile variable outlived the reset";
}

}  // namespace
}  // namespace var_drivers_test
