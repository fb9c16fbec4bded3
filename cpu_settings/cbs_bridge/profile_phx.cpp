// The build for the PHX processor family (CbsBridgePhx).
#include "board_layout.h"
#include "board_mapping.h"
#include "cbs_profile.h"

namespace cbs_bridge {
namespace {

constexpr CHAR16 mCbsName[] = u"AmdSetupPHX";
constexpr CHAR16 mAodName[] = u"AodSetupPhx";

constexpr CBS_KEY_ITEM mPowerItems[] = {{1, 0x16B}};       // Power Down Enable
constexpr CBS_KEY_ITEM mSecurityItems[] = {{2, 0x174}};    // TSME
constexpr CBS_KEY_ITEM mFeatureItems[] = {{4, 0x1A0}};     // Memory Context Restore
constexpr CBS_KEY_ITEM mSocItems[] = {{5, 0x3C7}};         // Trusted Platform Module
constexpr CBS_KEY_ITEM mCpuItems[] = {{6, 0x49}, {7, 0x22}};  // SVM Enable, Core Performance Boost
constexpr CBS_KEY_ITEM mSmuItems[] = {{8, 0x3B0}};         // ECO Mode
// IOMMU, DMAr Support, DMA Protection
constexpr CBS_KEY_ITEM mNbioItems[] = {{9, 0x25E}, {10, 0x260}, {11, 0x262}};

constexpr CBS_KEY_MAP_ENTRY mKeyMap[] = {
    {0x2690, 0x7027, mPowerItems},     // DDR Power Options
    {0x2691, 0x701D, mSecurityItems},  // DDR Security
    {0x2692, 0x7021, mFeatureItems},   // DDR Memory Features
    {0x2693, 0x7007, mSocItems},       // SOC Miscellaneous Control
    {0x2694, 0x7001, mCpuItems},       // CPU Common Options
    {0x2695, 0x7006, mSmuItems},       // SMU Common Options
    {0x2696, 0x7004, mNbioItems},      // NBIO Common Options
};

static_assert(gCbsKitPhxLayout.ImageSize == 2111);
static_assert(gCbsKitPhxLayout.MemoryTargetSpeedOffset == 95);
static_assert(gCbsKitPhxLayout.UmaFrameBufferSizeOffset == 366);
static_assert(ConstNameLength(mAodName) < AOD_SMM_NAME_CHARS);

}  // namespace

const CBS_BUILD_PROFILE gCbsProfilePhx = {
    0x00A70F00,
    mCbsName,
    gCbsKitPhxLayout.ImageSize,
    mAodName,
    gCbsKitPhxLayout.MemoryTargetSpeedOffset,
    gCbsKitPhxLayout.UmaFrameBufferSizeOffset,
    mKeyMap,
    &cbs_kit::gCbsKitPhx,
    &gCbsBoardPhx,
    ApplyBoardSettingsToCbs,
};

}  // namespace cbs_bridge
