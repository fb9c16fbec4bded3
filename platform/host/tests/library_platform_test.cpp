// The host backend: LibraryInitialize, and every hardware accessor, delay and debug path
// reaching a machine through a HOST_PLATFORM_TABLE built by hand.
#include <cpuid.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/machine.h"
#include "library/debug.h"
#include "library/io.h"
#include "library/timer.h"
#include "library_fixture.h"
#include "uefi/hob.h"
#include "uefi/smm.h"

namespace {

// Remembers every access and answers reads from a register file.
class RecordingDevice : public host::IoDevice, public host::MmioDevice, public host::PciFunction {
 public:
  struct Access {
    bool write;
    uint64_t where;
    unsigned width;
    uint64_t value;
    bool operator==(const Access &) const = default;
  };
  uint32_t IoRead(uint16_t port, unsigned width) override {
    accesses.push_back({false, port, width, 0});
    return (uint32_t)(0x44332211u >> (8 * (port & 3)));
  }
  void IoWrite(uint16_t port, unsigned width, uint32_t value) override {
    accesses.push_back({true, port, width, value});
  }
  uint64_t MmioRead(uint64_t offset, unsigned width) override {
    accesses.push_back({false, offset, width, 0});
    return mmio;
  }
  void MmioWrite(uint64_t offset, unsigned width, uint64_t value) override {
    accesses.push_back({true, offset, width, value});
    mmio = value;
  }
  uint32_t ConfigRead(uint16_t offset, unsigned width) override {
    accesses.push_back({false, offset, width, 0});
    return offset == 0 ? 0x14831022u : 0x12345678u;
  }
  void ConfigWrite(uint16_t offset, unsigned width, uint32_t value) override {
    accesses.push_back({true, offset, width, value});
  }
  std::vector<Access> accesses;
  uint64_t mmio = 0;
};

struct AssertRecord {
  std::string file;
  UINTN line;
  std::string description;
};

// A HOST_PLATFORM_TABLE over a Machine, with a debug log and assert record of its own.
class LibraryPlatform : public ::testing::Test {
 protected:
  static constexpr UINT64 kEcamBase = 0xB0000000ull;

  void SetUp() override {
    machine_.SetEcam(kEcamBase, 0x3F);
    table_.Signature = HOST_PLATFORM_TABLE_SIGNATURE;
    table_.Version = 1;
    table_.Context = this;
    table_.IoRead = [](void *c, UINT16 port, UINT8 width) {
      return Self(c).machine_.IoRead(port, width);
    };
    table_.IoWrite = [](void *c, UINT16 port, UINT8 width, UINT64 value) {
      Self(c).machine_.IoWrite(port, width, value);
    };
    table_.MmioRead = [](void *c, UINT64 address, UINT8 width) {
      return Self(c).machine_.MmioRead(address, width);
    };
    table_.MmioWrite = [](void *c, UINT64 address, UINT8 width, UINT64 value) {
      Self(c).machine_.MmioWrite(address, width, value);
    };
    table_.Cpuid = [](void *c, UINT32 leaf, UINT32 subleaf, UINT32 regs[4]) {
      Self(c).machine_.Cpuid(leaf, subleaf, regs);
    };
    table_.ReadMsr = [](void *c, UINT32 index) { return Self(c).machine_.ReadMsr(index); };
    table_.WriteMsr = [](void *c, UINT32 index, UINT64 value) {
      Self(c).machine_.WriteMsr(index, value);
    };
    table_.Stall = [](void *c, UINT64 ns) { Self(c).machine_.Clock().Advance(ns); };
    table_.DebugWrite = [](void *c, UINTN level, const char *text) {
      Self(c).debug_.push_back({level, text});
    };
    table_.AssertFailed = [](void *c, const char *file, UINTN line, const char *description) {
      Self(c).asserts_.push_back({file, line, description});
    };
    table_.PciExpressBase = kEcamBase;
    firmware_.AddTable(gHostPlatformTableGuid, &table_);
    ASSERT_EQ(firmware_.Bind(), EFI_SUCCESS);
  }
  static LibraryPlatform &Self(void *context) { return *(LibraryPlatform *)context; }

  host::Machine machine_;
  HOST_PLATFORM_TABLE table_{};
  library_test::FakeFirmware firmware_;
  std::vector<std::pair<UINTN, std::string>> debug_;
  std::vector<AssertRecord> asserts_;
};

using Access = RecordingDevice::Access;

TEST_F(LibraryPlatform, PortAccessorsReachTheDevice) {
  RecordingDevice device;
  machine_.MapIo(0x2E0, 0x2E7, &device);
  EXPECT_EQ(IoRead8(0x2E1), 0x22);
  EXPECT_EQ(IoRead16(0x2E2), 0x4433);
  EXPECT_EQ(IoRead32(0x2E4), 0x44332211u);
  EXPECT_EQ(IoWrite8(0x2E5, 0x5A), 0x5A);
  EXPECT_EQ(IoWrite16(0x2E6, 0xBEEF), 0xBEEF);
  EXPECT_EQ(IoWrite32(0x2E0, 0xCAFEF00D), 0xCAFEF00Du);
  const std::vector<Access> want = {{false, 0x2E1, 1, 0},      {false, 0x2E2, 2, 0},
                                    {false, 0x2E4, 4, 0},      {true, 0x2E5, 1, 0x5A},
                                    {true, 0x2E6, 2, 0xBEEF},  {true, 0x2E0, 4, 0xCAFEF00D}};
  EXPECT_EQ(device.accesses, want);
  EXPECT_EQ(IoRead8(0x80), 0xFF);  // nobody there
  EXPECT_TRUE(asserts_.empty());
}

TEST_F(LibraryPlatform, MmioAccessorsAndReadModifyWrite) {
  RecordingDevice device;
  machine_.MapMmio(0xFED00000, 0x1000, &device);
  EXPECT_EQ(MmioWrite64(0xFED00008, 0x1122334455667788ull), 0x1122334455667788ull);
  EXPECT_EQ(MmioRead64(0xFED00008), 0x1122334455667788ull);
  device.mmio = 0xF0F0;
  EXPECT_EQ(MmioOr32(0xFED00010, 0x000F), 0xF0FFu);
  EXPECT_EQ(MmioAnd32(0xFED00010, 0xFF00), 0xF000u);
  EXPECT_EQ(MmioAndThenOr32(0xFED00010, 0x0F00, 0x0003), 0x0003u);
  EXPECT_EQ(MmioWrite8(0xFED00001, 0x7F), 0x7F);
  EXPECT_EQ(MmioWrite16(0xFED00002, 0x1234), 0x1234);
  EXPECT_EQ(device.accesses.front(), (Access{true, 8, 8, 0x1122334455667788ull}));
  EXPECT_EQ(device.accesses[2], (Access{false, 0x10, 4, 0}));
  EXPECT_EQ(device.accesses[3], (Access{true, 0x10, 4, 0xF0FF}));
  EXPECT_EQ(device.accesses.back(), (Access{true, 2, 2, 0x1234}));
  EXPECT_TRUE(asserts_.empty());

  // An unaligned register access is a driver bug.
  MmioRead32(0xFED00002);
  ASSERT_EQ(asserts_.size(), 1u);
}

TEST_F(LibraryPlatform, PciConfigurationThroughEcamAndCf8) {
  RecordingDevice function;
  machine_.AttachPci(2, 3, 1, &function);
  EXPECT_EQ(PciExpressBase(), kEcamBase);
  EXPECT_EQ(PciRead32(PCI_LIB_ADDRESS(2, 3, 1, 0)), 0x14831022u);
  EXPECT_EQ(PciWrite16(PCI_LIB_ADDRESS(2, 3, 1, 0x104), 0xABCD), 0xABCD);
  EXPECT_EQ(PciCf8Read32(PCI_LIB_ADDRESS(2, 3, 1, 0)), 0x14831022u);
  PciCf8Write8(PCI_LIB_ADDRESS(2, 3, 1, 0x3D), 0x01);
  PciCf8Read16(PCI_LIB_ADDRESS(2, 3, 1, 0x12));
  const std::vector<Access> want = {{false, 0, 4, 0},
                                    {true, 0x104, 2, 0xABCD},
                                    {false, 0, 4, 0},
                                    {true, 0x3D, 1, 0x01},
                                    {false, 0x12, 2, 0}};
  EXPECT_EQ(function.accesses, want);
  // The CF8 value selects the function and the dword; the byte comes from 0xCFC + n.
  EXPECT_EQ(machine_.IoRead(0xCF8, 4), 0x80000000u | (2u << 16) | (3u << 11) | (1u << 8) | 0x10u);
  // Absent functions read all ones on both paths.
  EXPECT_EQ(PciRead16(PCI_LIB_ADDRESS(9, 0, 0, 0)), 0xFFFF);
  EXPECT_EQ(PciCf8Read16(PCI_LIB_ADDRESS(9, 0, 0, 0)), 0xFFFF);
  EXPECT_TRUE(asserts_.empty());
}

TEST_F(LibraryPlatform, ProcessorRegisters) {
  machine_.SetCpuid(0x80000001, 0, {1, 2, 3, 4});
  machine_.SetCpuid(7, 1, {5, 6, 7, 8});
  UINT32 eax = 0, ebx = 0, ecx = 0, edx = 0;
  EXPECT_EQ(AsmCpuid(0x80000001, &eax, &ebx, &ecx, &edx), 0x80000001u);
  EXPECT_EQ(eax, 1u);
  EXPECT_EQ(edx, 4u);
  AsmCpuidEx(7, 1, nullptr, &ebx, nullptr, nullptr);
  EXPECT_EQ(ebx, 6u);
  // XGETBV is the host processor's own: XCR0 holds x87 state, and the AVX state where the
  // compiler's runtime found AVX usable; a register that would fault reads 0.
  unsigned a, b, c, d;
  const bool osxsave = __get_cpuid(1, &a, &b, &c, &d) && (c & bit_OSXSAVE) != 0;
  const UINT64 xcr0 = AsmXGetBv(0);
  EXPECT_EQ(xcr0 & 1, osxsave ? 1u : 0u);
  if (__builtin_cpu_supports("avx")) EXPECT_EQ(xcr0 & 6, 6u);
  EXPECT_EQ(AsmXGetBv(0x55), 0u);
  EXPECT_EQ(AsmWriteMsr64(0xC0010015, 0x1234), 0x1234u);
  EXPECT_EQ(AsmReadMsr64(0xC0010015), 0x1234u);
  EXPECT_EQ(machine_.ReadMsr(0xC0010015), 0x1234u);
}

TEST_F(LibraryPlatform, DelaysMoveVirtualTime) {
  uint64_t start = machine_.Clock().NowNs();
  EXPECT_EQ(MicroSecondDelay(15), 15u);
  EXPECT_EQ(machine_.Clock().NowNs() - start, 15000u);
  EXPECT_EQ(NanoSecondDelay(250), 250u);
  EXPECT_EQ(machine_.Clock().NowNs() - start, 15250u);
}

TEST_F(LibraryPlatform, DebugAndAssertReachTheTable) {
  DEBUG((DEBUG_INFO, "value %d status %r\n", 12, EFI_NOT_FOUND));
  ASSERT_EQ(debug_.size(), 1u);
  EXPECT_EQ(debug_[0].first, DEBUG_INFO);
  EXPECT_EQ(debug_[0].second, "value 12 status Not Found\n");

  // A message longer than the debug buffer arrives cut, but terminated.
  std::string long_text(2000, 'x');
  DEBUG((DEBUG_ERROR, "%a", long_text.c_str()));
  ASSERT_EQ(debug_.size(), 2u);
  EXPECT_GT(debug_[1].second.size(), 100u);
  EXPECT_LT(debug_[1].second.size(), long_text.size());

  int line = __LINE__ + 1;
  ASSERT(1 + 1 == 3);
  ASSERT_EQ(asserts_.size(), 1u);
  EXPECT_EQ(asserts_[0].line, (UINTN)line);
  EXPECT_EQ(asserts_[0].description, "1 + 1 == 3");
  EXPECT_NE(asserts_[0].file.find("library_platform_test.cpp"), std::string::npos);

  ASSERT_EFI_ERROR(EFI_DEVICE_ERROR);
  EXPECT_EQ(asserts_.size(), 2u);
  EXPECT_NE(debug_.back().second.find("Device Error"), std::string::npos);
  ASSERT_EFI_ERROR(EFI_SUCCESS);
  EXPECT_EQ(asserts_.size(), 2u);

  // A call passed straight in runs once, failing or not.
  int calls = 0;
  auto failing = [&calls] {
    calls++;
    return EFI_NOT_READY;
  };
  ASSERT_EFI_ERROR(failing());
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(asserts_.size(), 3u);
  EXPECT_NE(debug_.back().second.find("Not Ready"), std::string::npos);
}

TEST_F(LibraryPlatform, GlobalsAndTables) {
  EXPECT_EQ(gImageHandle, library_test::FakeFirmware::ImageHandle());
  EXPECT_EQ(gST, firmware_.SystemTable());
  EXPECT_EQ(gBS, firmware_.BootServices());
  EXPECT_EQ(gRT, firmware_.SystemTable()->RuntimeServices);
  EXPECT_EQ(gDS, nullptr);
  EXPECT_EQ(gSmst, nullptr);
  VOID *table = nullptr;
  EXPECT_EQ(EfiGetSystemConfigurationTable(&gHostPlatformTableGuid, &table), EFI_SUCCESS);
  EXPECT_EQ(table, &table_);
  EXPECT_EQ(EfiGetSystemConfigurationTable(&gEfiHobListGuid, &table), EFI_NOT_FOUND);
  EXPECT_EQ(table, nullptr);
  EXPECT_EQ(EfiGetSystemConfigurationTable(&gEfiHobListGuid, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(LibraryInitialize(nullptr, nullptr), EFI_INVALID_PARAMETER);
}

EFI_SMM_SYSTEM_TABLE2 mFakeSmstTable{};
EFI_SMM_SYSTEM_TABLE2 *mFakeSmst = &mFakeSmstTable;

TEST_F(LibraryPlatform, DxeServicesAndSmstAreFound) {
  EFI_DXE_SERVICES dxe{};
  EFI_SMM_BASE2_PROTOCOL smmBase{
      [](const EFI_SMM_BASE2_PROTOCOL *, BOOLEAN *inSmram) EFIAPI {
        *inSmram = TRUE;
        return EFI_SUCCESS;
      },
      [](const EFI_SMM_BASE2_PROTOCOL *, EFI_SMM_SYSTEM_TABLE2 **smst) EFIAPI {
        *smst = mFakeSmst;
        return EFI_SUCCESS;
      }};
  firmware_.AddTable(gEfiDxeServicesTableGuid, &dxe);
  firmware_.AddProtocol(gEfiSmmBase2ProtocolGuid, &smmBase);
  ASSERT_EQ(firmware_.Bind(), EFI_SUCCESS);
  EXPECT_EQ(gDS, &dxe);
  EXPECT_EQ(gSmst, mFakeSmst);

  // Outside SMRAM an image gets no SMST, even from a base that would hand one out.
  smmBase.InSmm = [](const EFI_SMM_BASE2_PROTOCOL *, BOOLEAN *inSmram) EFIAPI {
    *inSmram = FALSE;
    return EFI_SUCCESS;
  };
  ASSERT_EQ(firmware_.Bind(), EFI_SUCCESS);
  EXPECT_EQ(gSmst, nullptr);
}

// Without the machine's table the accessors must not crash: they report the misuse and
// answer all ones.
TEST(LibraryPlatformUnbound, AccessorsAnswerAllOnes) {
  library_test::FakeFirmware firmware;
  ASSERT_EQ(firmware.Bind(), EFI_SUCCESS);
  testing::internal::CaptureStderr();
  EXPECT_EQ(IoRead8(0x80), 0xFF);
  EXPECT_EQ(IoRead32(0xCFC), 0xFFFFFFFFu);
  EXPECT_EQ(MmioRead64(0xFED00000), MAX_UINTN);
  EXPECT_EQ(PciRead16(0), 0xFFFF);
  EXPECT_EQ(AsmReadMsr64(0x10), MAX_UINTN);
  UINT32 eax = 0;
  AsmCpuid(0, &eax, nullptr, nullptr, nullptr);
  EXPECT_EQ(eax, 0xFFFFFFFFu);
  EXPECT_EQ(IoWrite8(0x80, 0x12), 0x12);
  MicroSecondDelay(10);
  DEBUG((DEBUG_ERROR, "to stderr %d\n", 5));
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("before LibraryInitialize"), std::string::npos);
  EXPECT_NE(err.find("to stderr 5"), std::string::npos);
}

}  // namespace
