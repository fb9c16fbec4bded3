#include "host/boot.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/events.h"
#include "host/gcd.h"
#include "host/images.h"
#include "host/memory.h"
#include "host/pcd.h"
#include "host/protocols.h"
#include "host/runtime.h"
#include "host/smm.h"
#include "library/crc32.h"
#include "library/debug.h"
#include "library/uefi_lib.h"
#include "uefi/hob.h"

namespace host {
namespace {

Boot *gCurrentBoot = nullptr;

CHAR16 mFirmwareVendor[] = u"Host Platform";
constexpr UINT32 kFirmwareRevision = 0x00010000;

bool SameGuid(const EFI_GUID &a, const EFI_GUID &b) { return std::memcmp(&a, &b, sizeof(a)) == 0; }

template <typename T>
void SetHeaderCrc(T &table) {
  table.Hdr.CRC32 = 0;
  table.Hdr.CRC32 = CalculateCrc32(&table, table.Hdr.HeaderSize);
}

}  // namespace

// The HOST_PLATFORM_TABLE members: plain functions over the boot's machine.
struct BootPlatformCalls {
  static Machine &M(void *context) { return static_cast<Boot *>(context)->GetMachine(); }
  static UINT64 IoRead(void *c, UINT16 port, UINT8 width) { return M(c).IoRead(port, width); }
  static void IoWrite(void *c, UINT16 port, UINT8 width, UINT64 value) {
    M(c).IoWrite(port, width, value);
  }
  static UINT64 MmioRead(void *c, UINT64 address, UINT8 width) {
    return M(c).MmioRead(address, width);
  }
  static void MmioWrite(void *c, UINT64 address, UINT8 width, UINT64 value) {
    M(c).MmioWrite(address, width, value);
  }
  static void Cpuid(void *c, UINT32 leaf, UINT32 subleaf, UINT32 regs[4]) {
    M(c).Cpuid(leaf, subleaf, regs);
  }
  static UINT64 ReadMsr(void *c, UINT32 index) { return M(c).ReadMsr(index); }
  static void WriteMsr(void *c, UINT32 index, UINT64 value) { M(c).WriteMsr(index, value); }
  static void Stall(void *c, UINT64 ns) { M(c).Clock().Advance(ns); }
  static void DebugWrite(void *c, UINTN level, const char *text) {
    if (text == nullptr) return;
    M(c).AppendDebugLog(text);
    if ((level & DEBUG_ERROR) != 0) M(c).AppendDebugErrorLog(text);
  }
  static void AssertFailed(void *c, const char *file, UINTN line, const char *description) {
    static_cast<Boot *>(c)->ReportAssert(file, line, description);
  }
};

Boot *Boot::Current() { return gCurrentBoot; }

Boot::Boot(Machine &machine, BootConfig config) : machine_(machine), config_(std::move(config)) {
  if (gCurrentBoot != nullptr) {
    std::fprintf(stderr, "host: a second Boot while one is live\n");
    std::abort();
  }
  machine_.BeginBoot();
  gCurrentBoot = this;

  memory_ = std::make_unique<HostMemory>(*this);
  events_ = std::make_unique<HostEvents>(*this);
  protocols_ = std::make_unique<HostProtocols>(*this);
  images_ = std::make_unique<HostImages>(*this);
  gcd_ = std::make_unique<HostGcd>(*this);
  pcd_ = std::make_unique<HostPcd>(*this);
  runtime_ = std::make_unique<HostRuntime>(*this);
  smm_ = std::make_unique<HostSmm>(*this);

  bs_.Hdr = {EFI_BOOT_SERVICES_SIGNATURE, EFI_2_70_SYSTEM_TABLE_REVISION,
             sizeof(EFI_BOOT_SERVICES), 0, 0};
  rt_.Hdr = {EFI_RUNTIME_SERVICES_SIGNATURE, EFI_2_70_SYSTEM_TABLE_REVISION,
             sizeof(EFI_RUNTIME_SERVICES), 0, 0};
  memory_->Fill(bs_);
  events_->Fill(bs_);
  protocols_->Fill(bs_);
  images_->Fill(bs_);
  runtime_->Fill(rt_);
  events_->Fill(rt_);

  st_.Hdr = {EFI_SYSTEM_TABLE_SIGNATURE, EFI_2_70_SYSTEM_TABLE_REVISION,
             sizeof(EFI_SYSTEM_TABLE), 0, 0};
  st_.FirmwareVendor = mFirmwareVendor;
  st_.FirmwareRevision = kFirmwareRevision;
  st_.RuntimeServices = &rt_;
  st_.BootServices = &bs_;
  st_.NumberOfTableEntries = 0;
  st_.ConfigurationTable = nullptr;

  CreateHarnessImage();
  InstallHobList();
  SetConfigurationTable(gEfiDxeServicesTableGuid, gcd_->Table());
  InstallPlatformTable();
  UpdateTableCrcs();

  machine_.SetResetHandler([this](ResetKind kind) { End(kind); });
  gcd_->Start();
  pcd_->Start();
  runtime_->Start();
  smm_->Start();
  UpdateTableCrcs();
}

Boot::~Boot() {
  machine_.SetResetHandler(nullptr);
  events_->Halt();
  smm_.reset();
  runtime_.reset();
  pcd_.reset();
  gcd_.reset();
  images_.reset();
  protocols_.reset();
  events_.reset();
  memory_.reset();
  gCurrentBoot = nullptr;
}

EFI_DXE_SERVICES *Boot::DxeServices() { return gcd_->Table(); }

void Boot::CreateHarnessImage() {
  EFI_HANDLE handle = nullptr;
  EFI_STATUS status = bs_.InstallProtocolInterface(&handle, &gHostHarnessImageGuid,
                                                   EFI_NATIVE_INTERFACE, nullptr);
  if (status != EFI_SUCCESS) RecordViolation("cannot create the harness image handle");
  harness_image_ = handle;
}

void Boot::InstallHobList() {
  const std::vector<uint8_t> &extra = config_.hob_list;
  const size_t bytes = sizeof(EFI_HOB_HANDOFF_INFO_TABLE) + ((extra.size() + 7) & ~size_t{7}) +
                       sizeof(EFI_HOB_GENERIC_HEADER);
  EFI_PHYSICAL_ADDRESS at = 0;
  if (bs_.AllocatePages(AllocateAnyPages, EfiBootServicesData, EFI_SIZE_TO_PAGES(bytes), &at) !=
      EFI_SUCCESS) {
    RecordViolation("no memory for the HOB list");
    return;
  }
  auto *base = (uint8_t *)(uintptr_t)at;
  std::memset(base, 0, EFI_PAGES_TO_SIZE(EFI_SIZE_TO_PAGES(bytes)));
  auto *end = (EFI_HOB_GENERIC_HEADER *)(base + bytes - sizeof(EFI_HOB_GENERIC_HEADER));
  auto *phit = (EFI_HOB_HANDOFF_INFO_TABLE *)base;
  phit->Header = {EFI_HOB_TYPE_HANDOFF, sizeof(EFI_HOB_HANDOFF_INFO_TABLE), 0};
  phit->Version = EFI_HOB_HANDOFF_TABLE_VERSION;
  phit->BootMode = config_.boot_mode;
  phit->EfiMemoryTop = memory_->Base() + memory_->Size();
  phit->EfiMemoryBottom = memory_->Base();
  phit->EfiFreeMemoryTop = at;
  phit->EfiFreeMemoryBottom = memory_->Base();
  phit->EfiEndOfHobList = (EFI_PHYSICAL_ADDRESS)(uintptr_t)end;
  // The test's HOBs go in verbatim: drivers meet malformed lists as they are given.
  if (!extra.empty()) std::memcpy(base + sizeof(*phit), extra.data(), extra.size());
  *end = {EFI_HOB_TYPE_END_OF_HOB_LIST, sizeof(EFI_HOB_GENERIC_HEADER), 0};
  hob_list_ = base;
  SetConfigurationTable(gEfiHobListGuid, hob_list_);
}

void Boot::InstallPlatformTable() {
  void *p = nullptr;
  // Runtime data: runtime images keep reaching the machine after ExitBootServices.
  if (bs_.AllocatePool(EfiRuntimeServicesData, sizeof(HOST_PLATFORM_TABLE), &p) != EFI_SUCCESS) {
    RecordViolation("no memory for the platform table");
    return;
  }
  auto *t = static_cast<HOST_PLATFORM_TABLE *>(p);
  std::memset(t, 0, sizeof(*t));
  t->Signature = HOST_PLATFORM_TABLE_SIGNATURE;
  t->Version = 1;
  t->Context = this;
  t->IoRead = BootPlatformCalls::IoRead;
  t->IoWrite = BootPlatformCalls::IoWrite;
  t->MmioRead = BootPlatformCalls::MmioRead;
  t->MmioWrite = BootPlatformCalls::MmioWrite;
  t->Cpuid = BootPlatformCalls::Cpuid;
  t->ReadMsr = BootPlatformCalls::ReadMsr;
  t->WriteMsr = BootPlatformCalls::WriteMsr;
  t->Stall = BootPlatformCalls::Stall;
  t->DebugWrite = BootPlatformCalls::DebugWrite;
  t->AssertFailed = BootPlatformCalls::AssertFailed;
  t->PciExpressBase = machine_.EcamBase();
  platform_table_ = t;
  SetConfigurationTable(gHostPlatformTableGuid, t);
}

ResetKind Boot::Run(const std::function<void()> &body) {
  if (running_) {
    RecordViolation("Boot::Run inside Run");
    return ResetKind::None;
  }
  if (ended_ != ResetKind::None) return ended_;  // a reset came before Run
  std::jmp_buf frame;
  jump_ = &frame;
  running_ = true;
  if (setjmp(frame) == 0) {
    body();
  }
  running_ = false;
  jump_ = nullptr;
  return ended_;
}

void Boot::End(ResetKind kind) {
  if (ended_ == ResetKind::None) ended_ = kind;
  if (events_) events_->Halt();
  if (running_) std::longjmp(*static_cast<std::jmp_buf *>(jump_), 1);
}

void Boot::BindLibrary() { LibraryInitialize(harness_image_, &st_); }

void Boot::UpdateTableCrcs() {
  SetHeaderCrc(bs_);
  SetHeaderCrc(rt_);
  SetHeaderCrc(st_);
}

EFI_STATUS Boot::SetConfigurationTable(const EFI_GUID &guid, void *table) {
  auto it = config_tables_.begin();
  while (it != config_tables_.end() && !SameGuid(it->VendorGuid, guid)) ++it;
  if (table == nullptr) {
    if (it == config_tables_.end()) return EFI_NOT_FOUND;
    config_tables_.erase(it);
  } else if (it != config_tables_.end()) {
    it->VendorTable = table;
  } else {
    config_tables_.push_back({guid, table});
  }
  st_.NumberOfTableEntries = config_tables_.size();
  st_.ConfigurationTable = config_tables_.empty() ? nullptr : config_tables_.data();
  UpdateTableCrcs();
  return EFI_SUCCESS;
}

void *Boot::FindConfigurationTable(const EFI_GUID &guid) const {
  for (const auto &t : config_tables_) {
    if (SameGuid(t.VendorGuid, guid)) return t.VendorTable;
  }
  return nullptr;
}

void Boot::RecordViolation(const std::string &what) {
  std::fprintf(stderr, "host: violation: %s\n", what.c_str());
  violations_.push_back(what);
}

bool Boot::RefuseAfterExit(const char *service, bool allowed_while_exiting) {
  bool exiting = events_ && events_->ExitingBootServices();
  if (!exited_boot_services_ && (!exiting || allowed_while_exiting)) return false;
  RecordViolation(std::string(service) +
                  (exiting ? " called from an exit-boot-services notify"
                           : " called after ExitBootServices"));
  return true;
}

void Boot::ReportAssert(const char *file, uint64_t line, const char *description) {
  AssertFailure failure{file ? file : "?", line, description ? description : "?"};
  std::fprintf(stderr, "ASSERT %s(%llu): %s\n", failure.file.c_str(),
               (unsigned long long)failure.line, failure.description.c_str());
  assert_failures_.push_back(failure);
  if (assert_handler_) assert_handler_(assert_failures_.back());
}

}  // namespace host
