// Start-up of the stores from the hand-off block, the store list and its defaults stores,
// the reset to defaults with its keep rules, and the guard on new defaults images.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "store_rig.h"
#include "uefi/protocols/firmware_volume2.h"
#include "var_store/nvram_defaults.h"

namespace var_store_test {
namespace {

const EFI_GUID &kGlobal = gEfiGlobalVariableGuid;

// A nested record image with the given variables (all of kGuidA unless global).
struct Var {
  std::u16string name;
  Bytes data;
  UINT32 attributes = kNvBsRt;
  // Borrowed pointer: the GUID it names must outlive the Var, as the namespace-level constants
  // used here do.
  const EFI_GUID *guid = &kGuidA;
};

// Lets the engine write the variables into a scratch buffer of size bytes, then packs the result:
// the records, pad bytes of 0xFF as free space, and last the GUID table. Records and table must
// fit in size together; a write that fails is reported by the EXPECT, but the image is still
// returned.
Bytes RecordImage(const std::vector<Var> &vars, size_t size = 0x800, size_t pad = 0) {
  Bytes image(size, 0xFF);
  NVRAM_STORE s;
  // The store works directly on the image buffer, with no header in front, so the records start at
  // offset 0.
  NvramSetupStore(&s, image.data(), size, 0, STORE_NV, &gNvramMemoryStoreOps);
  ScanStoreEnd(&s);
  for (const Var &v : vars) {
    EXPECT_EQ(EngineRig::Put(&s, v.name.c_str(), v.data, v.attributes, *v.guid), EFI_SUCCESS);
  }
  image.resize(s.End - s.Begin + pad, 0xFF);  // a defaults image is as long as its records...
  // A GUID takes 16 bytes in the table, so an image that refers to two of them, like one made from
  // kCurrent, grows by 32 bytes.
  Bytes table(image.size() + 16 * s.GuidCount);
  std::copy(image.begin(), image.end(), table.begin());
  // ...followed by its GUID table.
  std::copy(s.Begin + size - 16 * s.GuidCount, s.Begin + size, table.begin() + image.size());
  return table;
}

// Pages are counted so that every start-up path is seen to give back what it took.
struct CountingPlatform : TestPlatform {
  // Counts allocation calls not yet matched by a free, not pages; a single call may ask for
  // several pages. Zero means everything was given back.
  int live = 0;
  // Replaces the two page callbacks the base constructor installed and leaves its status code
  // recording in place. The lambdas capture nothing, as they must convert to plain function
  // pointers, and so find the counter through self.
  CountingPlatform() {
    AllocatePages = [](NVRAM_PLATFORM *self, UINTN pages) EFIAPI -> VOID * {
      static_cast<CountingPlatform *>(self)->live++;
      return std::aligned_alloc(EFI_PAGE_SIZE, pages * EFI_PAGE_SIZE);
    };
    FreePages = [](NVRAM_PLATFORM *self, VOID *p, UINTN) EFIAPI {
      static_cast<CountingPlatform *>(self)->live--;
      std::free(p);
    };
  }
};

// A simulated machine: it serves the start-up's service callbacks from its own fields and keeps
// the flash bytes across boots. A test adjusts the fields or calls Seed, then calls Start, and
// inspects ctx, blob and the counters. Calling Start again acts as a reboot over the same flash
// contents.
class Startup : public NVRAM_STARTUP_SERVICES {
 public:
  static constexpr uint64_t kBase = 0xFF000000;
  // The blob holds two banks even when backup is false; then just the hand-off block lacks the
  // second address. The main bank alone gets valid headers, and the second stays erased.
  explicit Startup(size_t bank = 0x4000, bool backup = true) : bank_(bank), backup_(backup) {
    *static_cast<NVRAM_STARTUP_SERVICES *>(this) = {FindHobCb, RegionCb, LocateCb, ReadFileCb, FreeFileCb, FALSE};
    blob.assign(bank * 2, 0xFF);
    FormatNvImage(blob.data(), bank);
    // Field order is main bank address, backup address (0 for none), size of one bank, and mode
    // bits. The RefusedCase rows below use the same order.
    hob = {kBase, backup ? kBase + bank : 0, static_cast<UINT32>(bank), 0};
    region_base = kBase;
    // The reported region spans exactly both banks, 0x8000 bytes for the default bank size; tests
    // shorten it to push the backup bank outside.
    region_length = bank * 2;
  }
  // Runs before the members are destroyed, so the context is released while platform and part
  // still exist.
  ~Startup() { Stop(); }
  // Tears down the previous boot, puts a new flash part over the surviving blob and runs the
  // start-up. The status is that of InitNvramStores, warnings included.
  EFI_STATUS Start() {
    Stop();
    part = std::make_unique<host::NvramFlash>(blob, kBase, bank_ * 2);
    // The all-ones value stands for no cut. The budget belongs to the new part, so it counts from
    // the beginning of this boot.
    if (cut_after != ~0ull) part->CutPowerAfter(cut_after);
    NvramContextInit(&ctx, &platform);
    // Set before the start-up runs, so Stop calls FreeNvramStores even after a start-up that
    // failed.
    started = true;
    return InitNvramStores(&ctx, this);
  }
  // May be called repeatedly: the flag makes sure that a context is freed once per Start. The part
  // stays alive, so its counters can still be read afterwards.
  void Stop() {
    if (started) FreeNvramStores(&ctx);
    started = false;
  }
  // Variables written straight into the main bank before the boot.
  void Seed(const std::vector<Var> &vars) {
    NVRAM_STORE s;
    // The records begin at offset 96, behind the 72-byte volume header and the 24-byte file header
    // that FormatNvImage wrote. The writes bypass the flash part, so they neither count as
    // programmed bytes nor use up a power cut budget.
    NvramSetupStore(&s, blob.data(), bank_, 96, STORE_NV, &gNvramMemoryStoreOps);
    ScanStoreEnd(&s);
    for (const Var &v : vars) {
      // ASSERT_EQ needs a function returning void and leaves just that function, so a failed seed
      // marks the test as failed but the caller carries on.
      ASSERT_EQ(EngineRig::Put(&s, v.name.c_str(), v.data, v.attributes, *v.guid), EFI_SUCCESS);
    }
  }
  // Asks for the size with an empty buffer first and then reads the data. When the first call
  // answers anything but EFI_BUFFER_TOO_SMALL, out keeps its old contents, so check the status
  // before looking at it.
  EFI_STATUS Get(const char16_t *name, Bytes *out, const EFI_GUID &guid = kGuidA) {
    UINTN size = 0;
    EFI_STATUS st = GetVariable(&ctx, name, &guid, nullptr, &size, nullptr);
    if (st != EFI_BUFFER_TOO_SMALL) return st;
    out->assign(size, 0);
    return GetVariable(&ctx, name, &guid, nullptr, &size, out->data());
  }
  // Variables of the NV store only.
  std::map<std::u16string, Bytes> NvVariables() {
    // Walks the live records of the NV store directly, so values supplied by a defaults store do
    // not show up. The key is the name without the GUID: equal names under two GUIDs would
    // collapse into one entry. The map is sorted, which fixes the order in the name lists the
    // tests compare.
    std::map<std::u16string, Bytes> out;
    NVRAM_STORE *nv = ctx.Globals.NvStore;
    for (const UINT8 *r = FirstLiveVariable(nv); r != nullptr; r = NextLiveVariable(r, nv)) {
      NVAR_NAME n;
      UINTN stored;
      NvarName(r, &n, &stored);
      std::u16string s;
      for (UINTN i = 0; i < n.Length; i++) s.push_back(NvarNameChar(&n, i));
      const UINT8 *data;
      UINTN size;
      // The name comes from the variable's first record, but the value must come from its newest
      // version, since an update may have added a data-only record that carries no name.
      NvarData(NewestVersion(r, nv), nv, &data, &size);
      out[s] = Bytes(data, data + size);
    }
    return out;
  }

  // Lives as long as the Startup, so live adds up over several boots and must return to zero after
  // Stop.
  CountingPlatform platform;
  NVRAM_CONTEXT ctx;
  // The flash contents, main bank first and then the second bank. They outlast Stop, which is what
  // makes a second Start a reboot.
  Bytes blob;
  // Handed out by pointer, so changes the start-up makes to it, such as clearing the reset
  // request, can be seen here.
  NVRAM_HOB hob;
  bool have_hob = true;
  bool have_flash = true;
  // What RegionCb reports; kept apart from hob so that a test can make the two disagree.
  uint64_t region_base, region_length;
  Bytes defaults_file;
  bool have_file = true;
  // File buffers handed out and not yet returned through FreeFileCb; zero after a start-up or
  // reset means the file was released.
  int files_out = 0;
  uint64_t cut_after = ~0ull;  // power cut after this many programmed bytes
  std::unique_ptr<host::NvramFlash> part;

 private:
  // The downcast holds because Start passes this very object as the services pointer.
  static Startup *Self(NVRAM_STARTUP_SERVICES *s) { return static_cast<Startup *>(s); }
  static NVRAM_HOB *FindHobCb(NVRAM_STARTUP_SERVICES *s) { return Self(s)->have_hob ? &Self(s)->hob : nullptr; }
  // Ignores the address it is asked about and reports the same region whatever the hand-off block
  // says.
  static EFI_STATUS RegionCb(NVRAM_STARTUP_SERVICES *s, UINT64, UINT64 *base, UINT64 *length) {
    *base = Self(s)->region_base;
    *length = Self(s)->region_length;
    return EFI_SUCCESS;
  }
  static NVRAM_FLASH_PROTOCOL *LocateCb(NVRAM_STARTUP_SERVICES *s) {
    return Self(s)->have_flash ? Self(s)->part->Interface() : nullptr;
  }
  // Hands out a heap copy, so the receiver owns it until FreeFileCb and cannot alter
  // defaults_file. Without a file it returns before touching the outputs or the counter.
  static EFI_STATUS ReadFileCb(NVRAM_STARTUP_SERVICES *s, VOID **image, UINTN *size) {
    Startup *self = Self(s);
    if (!self->have_file) return EFI_NOT_FOUND;
    // One spare byte keeps the request above zero when defaults_file is empty, because malloc(0)
    // may return null.
    auto *copy = static_cast<uint8_t *>(std::malloc(self->defaults_file.size() + 1));
    std::copy(self->defaults_file.begin(), self->defaults_file.end(), copy);
    *image = copy;
    *size = self->defaults_file.size();
    self->files_out++;
    return EFI_SUCCESS;
  }
  static VOID FreeFileCb(NVRAM_STARTUP_SERVICES *s, VOID *image) {
    Self(s)->files_out--;
    std::free(image);
  }
  size_t bank_;
  bool backup_;
  bool started = false;
};

// The defaults file: a record image holding "StdDefaults" (and "MfgDefaults").
Bytes DefaultsFile(const std::vector<Var> &std_vars, const std::vector<Var> &mfg_vars = {}) {
  // Images are nested: the variables are packed into an image of their own, and that whole image
  // becomes the data of one record in the outer file.
  std::vector<Var> file = {{u"StdDefaults", RecordImage(std_vars), kNvBs, &gNvramDefaultsGuid}};
  // With no manufacturing variables the record is left out altogether, rather than stored with an
  // empty image.
  if (!mfg_vars.empty()) file.push_back({u"MfgDefaults", RecordImage(mfg_vars), kNvBs, &gNvramDefaultsGuid});
  // The outer scratch buffer is larger than the default 0x800 because it has to hold the nested
  // images as data.
  return RecordImage(file, 0x4000);
}

// --- start-up ------------------------------------------------------------------------------
TEST(Startup, WithoutTheHobTheNvStoreLivesInMemory) {
  Startup st;
  st.have_hob = false;
  // With no file there is no source of defaults either, which is why the list below has just the
  // NV and the volatile store.
  st.have_file = false;
  ASSERT_EQ(st.Start(), EFI_SUCCESS);
  NVRAM_GLOBALS &g = st.ctx.Globals;
  EXPECT_EQ(g.Mode, NVRAM_MODE_NO_FLASH_WRITE);
  ASSERT_EQ(g.StoreCount, 2u);
  EXPECT_EQ(g.NvStore->Size, NVRAM_MEMORY_NV_STORE_SIZE);
  EXPECT_EQ(g.NvStore->Ops, &gNvramMemoryStoreOps);
  EXPECT_EQ(g.VolatileStore->Size, NVRAM_VOLATILE_STORE_SIZE);
  EXPECT_EQ(st.ctx.Scratch.BufferSize, NVRAM_SCRATCH_MIN_SIZE);
  EXPECT_TRUE(st.ctx.Cache.Enabled);
  ASSERT_EQ(EngineRig::Put(g.NvStore, u"A", B("mem")), EFI_SUCCESS);
  st.Stop();
  // Checked after an explicit Stop, since running stores still hold their pages.
  EXPECT_EQ(st.platform.live, 0);
}

// The request must vanish from the hand-off block as well as from the context's mode, so neither
// copy still asks for a reset once it has been done. The region length is two banks of 0x10000,
// which makes 0x20000.
TEST(Startup, SmallBankKeepsFullSizeScratchAndConsumesTheResetRequest) {
  Startup st(0x10000);
  st.defaults_file = DefaultsFile({{u"Knob", B("d")}});
  st.hob.Mode = NVRAM_MODE_RESET_DEFAULTS;
  ASSERT_EQ(st.Start(), EFI_SUCCESS);
  EXPECT_EQ(st.ctx.Globals.NvStore->Size, 0x10000u);
  EXPECT_EQ(st.ctx.Scratch.BufferSize, NVRAM_SCRATCH_MIN_SIZE);
  EXPECT_EQ(st.hob.Mode & NVRAM_MODE_RESET_DEFAULTS, 0u);
  EXPECT_EQ(st.ctx.Globals.Mode & NVRAM_MODE_RESET_DEFAULTS, 0u);
  EXPECT_EQ(st.ctx.NvramRegionLength, 0x20000u);
  EXPECT_EQ(st.files_out, 0);
}

// One start-up that must fail: the hand-off block to present, whether a flash service is found,
// the expected status, and whether the banks are wiped first.
struct RefusedCase {
  const char *what;
  NVRAM_HOB hob;
  bool flash;
  EFI_STATUS want;
  bool erased = false;
};

class StartupRefused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(StartupRefused, EndsWithItsErrorAndGivesEverythingBack) {
  const RefusedCase &c = GetParam();
  Startup st;
  st.hob = c.hob;
  st.have_flash = c.flash;
  // Undoes the headers the constructor wrote, so neither bank can be opened as a store.
  if (c.erased) std::fill(st.blob.begin(), st.blob.end(), 0xFF);
  EXPECT_EQ(st.Start(), c.want) << c.what;
  // Looked at before the destructor calls Stop, so the failed start-up itself has to have returned
  // its pages.
  EXPECT_EQ(st.platform.live, 0);
}

constexpr uint64_t B0 = Startup::kBase;
// Worked values: the overlapping backup starts at B0 + 0x2000, inside a main bank that runs to B0
// + 0x4000. The wrapping bank starts 0x1000 bytes below the top of the 64-bit range, so adding
// 0x4000 overflows to 0x3000. The last row needs a format to succeed, which the no-write mode
// rules out.
INSTANTIATE_TEST_SUITE_P(
    Hobs, StartupRefused,
    ::testing::Values(RefusedCase{"no address", {0, 0, 0x4000, 0}, true, EFI_INVALID_PARAMETER},
                      RefusedCase{"no size", {B0, 0, 0, 0}, true, EFI_INVALID_PARAMETER},
                      RefusedCase{"overlapping banks", {B0, B0 + 0x2000, 0x4000, 0}, true, EFI_INVALID_PARAMETER},
                      RefusedCase{"wrapping bank", {~0ull - 0xFFF, 0, 0x4000, 0}, true, EFI_INVALID_PARAMETER},
                      RefusedCase{"huge bank", {B0, 0, 0x80000000u, 0}, true, EFI_INVALID_PARAMETER},
                      RefusedCase{"no flash service", {B0, B0 + 0x4000, 0x4000, 0}, false, EFI_NOT_FOUND},
                      RefusedCase{"erased banks, writes off", {B0, B0 + 0x4000, 0x4000, NVRAM_MODE_NO_FLASH_WRITE},
                                  true, EFI_VOLUME_CORRUPTED, true}));

TEST(Startup, RegionIsKeptOnlyWhenBothBanksLieInIt) {
  Startup st;
  st.defaults_file = DefaultsFile({{u"Knob", B("d")}});
  // The main bank ends at 0x4000 and fits, while the backup bank runs from 0x4000 to 0x8000 and
  // does not. The start-up still succeeds, but the region length is recorded as 0.
  st.region_length = 0x6000;  // the backup bank reaches past it
  ASSERT_EQ(st.Start(), EFI_SUCCESS);
  EXPECT_EQ(st.ctx.NvramRegionLength, 0u);
}

TEST(Startup, ErasedBanksAreFormattedWithAWarning) {
  Startup st;
  std::fill(st.blob.begin(), st.blob.end(), 0xFF);
  st.defaults_file = DefaultsFile({{u"Knob", B("d")}});
  EXPECT_EQ(st.Start(), NVRAM_WARN_FORMATTED);
  Bytes out;
  EXPECT_EQ(st.Get(u"Knob", &out), EFI_SUCCESS);  // the defaults came from the file
  std::fill(st.blob.begin(), st.blob.end(), 0xFF);
  // The same erased flash under SMM must yield plain success instead of the formatting warning.
  st.Smm = TRUE;
  EXPECT_EQ(st.Start(), EFI_SUCCESS);
}

TEST(Startup, MissingStdDefaultsIsRebuiltFromTheFileKeepingUndefaultedVariables) {
  Startup st;
  // No "StdDefaults" is seeded, which forces the start-up to go to the file. Of these variables
  // just Knob has a default there, so it alone loses its stored value.
  st.Seed({{u"User", B("mine")}, {u"Knob", B("changed")}, {u"PK", B("key"), kNvBsRt, &kGlobal},
           {u"BootOrder", Bytes{1, 0}, kNvBsRt, &kGlobal}, {u"Boot0001", B("opt"), kNvBsRt, &kGlobal}});
  st.defaults_file = DefaultsFile({{u"Knob", B("default")}, {u"Other", B("o")}});
  ASSERT_EQ(st.Start(), EFI_SUCCESS);
  auto nv = st.NvVariables();
  EXPECT_EQ(nv.count(u"StdDefaults"), 1u);
  EXPECT_EQ(nv[u"User"], B("mine"));
  EXPECT_EQ(nv[u"PK"], B("key"));
  EXPECT_EQ(nv[u"Boot0001"], B("opt"));
  EXPECT_EQ(nv.count(u"Knob"), 0u);  // its default now answers
  Bytes out;
  ASSERT_EQ(st.Get(u"Knob", &out), EFI_SUCCESS);
  EXPECT_EQ(out, B("default"));
  ASSERT_EQ(st.Get(u"Other", &out), EFI_SUCCESS);
  EXPECT_EQ(st.files_out, 0);
  // The next boot finds "StdDefaults" and changes nothing.
  st.part->ResetCounters();
  Bytes before = st.blob;
  ASSERT_EQ(st.Start(), EFI_SUCCESS);
  // Compares both banks byte by byte, so a rewrite that left the variables equal but moved them
  // would also be noticed.
  EXPECT_EQ(st.blob, before);
}

TEST(Startup, ResetRequestKeepsOnlyListBAndBootOptionsBesideTheStoredDefaults) {
  Startup st;
  st.Seed({{u"StdDefaults", RecordImage({{u"Knob", B("default")}}), kNvBs, &gNvramDefaultsGuid},
           {u"User", B("mine")}, {u"Knob", B("changed")}, {u"PK", B("key"), kNvBsRt, &kGlobal}});
  st.hob.Mode = NVRAM_MODE_RESET_DEFAULTS;
  // Shows that the stored "StdDefaults" is enough: the reset must not depend on the file.
  st.have_file = false;
  ASSERT_EQ(st.Start(), EFI_SUCCESS);
  auto nv = st.NvVariables();
  std::vector<std::u16string> names;
  for (auto &kv : nv) names.push_back(kv.first);
  // User has no default and is dropped all the same, unlike in the rebuild above, where
  // undefaulted variables stay.
  EXPECT_EQ(names, (std::vector<std::u16string>{u"PK", u"StdDefaults"}));
  Bytes out;
  ASSERT_EQ(st.Get(u"Knob", &out), EFI_SUCCESS);
  EXPECT_EQ(out, B("default"));
}

TEST(Reset, SetupOfTheWrongSizeRebuildsFromTheFile) {
  Startup st;
  // BootOrder holds the bytes 3, 0, which is the little-endian number 0x0003. It therefore lists
  // Boot0003, while Boot0004 is unlisted and must go.
  st.Seed({{u"StdDefaults", RecordImage({{u"Knob", B("old-default")}}), kNvBs, &gNvramDefaultsGuid},
           {u"Setup", Bytes(600, 1), kNvBsRt, &gNvramSetupGuid}, {u"User", B("mine")},
           {u"BootOrder", Bytes{3, 0}, kNvBsRt, &kGlobal}, {u"Boot0003", B("opt"), kNvBsRt, &kGlobal},
           {u"Boot0004", B("unlisted"), kNvBsRt, &kGlobal}, {u"KEK", B("kek"), kNvBsRt, &kGlobal}});
  st.defaults_file = DefaultsFile({{u"Knob", B("new-default")}, {u"Setup", Bytes(568, 0), kNvBsRt, &gNvramSetupGuid}});
  ASSERT_EQ(st.Start(), EFI_SUCCESS);
  // TRUE takes the defaults from the file, so the old stored image is replaced and Knob answers
  // "new-default" afterwards.
  ASSERT_EQ(ResetStoreToDefaults(&st.ctx, st.ctx.Globals.NvStore, TRUE, NVRAM_RESET_KEEP_LIST_B, &st), EFI_SUCCESS);
  std::vector<std::u16string> names;
  for (auto &kv : st.NvVariables()) names.push_back(kv.first);
  EXPECT_EQ(names, (std::vector<std::u16string>{u"Boot0003", u"BootOrder", u"KEK", u"StdDefaults"}));
  Bytes out;
  ASSERT_EQ(st.Get(u"Knob", &out), EFI_SUCCESS);
  EXPECT_EQ(out, B("new-default"));
  ASSERT_EQ(st.Get(u"Setup", &out, gNvramSetupGuid), EFI_SUCCESS);
  // The stored 600-byte Setup is gone from the NV store, so this size comes from the new defaults.
  EXPECT_EQ(out.size(), 568u);
  EXPECT_EQ(st.files_out, 0);
}

// A reset reports its start and then the bank it prepares, while boot services run; after
// ExitBootServices nothing is reported.
TEST(Reset, ReportsProgressWhileBootServicesRun) {
  Startup st;
  st.Seed({{u"StdDefaults", RecordImage({{u"Knob", B("d")}}), kNvBs, &gNvramDefaultsGuid}, {u"User", B("mine")},
           {u"KEK", B("kek"), kNvBsRt, &kGlobal}});
  ASSERT_EQ(st.Start(), EFI_SUCCESS);
  // Picks the progress codes out of all recorded codes in the order they were reported. It reads
  // the live list, so clear codes before the step to be observed.
  auto progress = [&] {
    std::vector<UINT32> values;
    for (auto [type, value] : st.platform.codes) {
      if (type == NVRAM_STATUS_CODE_PROGRESS_TYPE) values.push_back(value);
    }
    return values;
  };
  st.platform.codes.clear();
  ASSERT_EQ(ResetStoreToDefaults(&st.ctx, st.ctx.Globals.NvStore, FALSE, NVRAM_RESET_KEEP_LIST_B, &st), EFI_SUCCESS);
  EXPECT_EQ(progress(), (std::vector<UINT32>{NVRAM_STATUS_CODE_RESET_DEFAULTS, NVRAM_STATUS_CODE_BANK_PREPARE}));
  st.platform.codes.clear();
  st.platform.BootServicesRunning = FALSE;
  // Gives the second reset something to drop. Without it the store would already be in its reset
  // state, and silence would say nothing about the bank preparation.
  ASSERT_EQ(EngineRig::Put(st.ctx.Globals.NvStore, u"User", B("again")), EFI_SUCCESS);
  ASSERT_EQ(ResetStoreToDefaults(&st.ctx, st.ctx.Globals.NvStore, FALSE, NVRAM_RESET_KEEP_LIST_B, &st), EFI_SUCCESS);
  EXPECT_TRUE(progress().empty());
  st.platform.BootServicesRunning = TRUE;
}

TEST(Reset, UnreadableFileOrEmptyResultLeavesTheStoreAlone) {
  Startup st;
  st.Seed({{u"StdDefaults", RecordImage({{u"Knob", B("d")}}), kNvBs, &gNvramDefaultsGuid}, {u"User", B("mine")}});
  ASSERT_EQ(st.Start(), EFI_SUCCESS);
  NVRAM_STORE *nv = st.ctx.Globals.NvStore;
  Bytes before = st.blob;
  st.have_file = false;
  // The file error comes back unchanged, and it must do so before any flash byte is altered.
  EXPECT_EQ(ResetStoreToDefaults(&st.ctx, nv, TRUE, NVRAM_RESET_KEEP_LIST_B, &st), EFI_NOT_FOUND);
  EXPECT_EQ(st.blob, before);
  // A file without defaults and nothing on list B: the result would be empty.
  st.have_file = true;
  // A well-formed record image that lacks "StdDefaults". User is not on list B, so no variable
  // would be left; the reset then reports success without committing.
  st.defaults_file = RecordImage({{u"Stray", B("s")}});
  EXPECT_EQ(ResetStoreToDefaults(&st.ctx, nv, TRUE, NVRAM_RESET_KEEP_LIST_B, &st), EFI_SUCCESS);
  EXPECT_EQ(st.blob, before);
  // No scratch buffer may stay marked as taken after the abandoned resets.
  EXPECT_EQ(st.ctx.Scratch.TakenMask, 0);
  // Its own defaults and nothing to drop: no commit either.
  st.Seed({});
  // User has no default and this rule keeps such variables, so the outcome equals the present
  // contents.
  EXPECT_EQ(ResetStoreToDefaults(&st.ctx, nv, FALSE, NVRAM_RESET_KEEP_UNDEFAULTED, &st), EFI_SUCCESS);
  EXPECT_EQ(st.blob, before);
}

TEST(Setup, SizeRule) {
  struct Case {
    EFI_STATUS answer;
    UINTN size;
    BOOLEAN valid;
  };
  // Static because the callback below must convert to a plain function pointer and so cannot
  // capture locals.
  static UINTN size;
  static EFI_STATUS answer;
  // A wrong size is judged just when the probe answers EFI_BUFFER_TOO_SMALL: then 568 passes while
  // 600 and 0 fail. A missing variable passes, since there is no size to object to.
  for (Case c : {Case{EFI_NOT_FOUND, 0, TRUE}, Case{EFI_BUFFER_TOO_SMALL, 568, TRUE},
                 Case{EFI_BUFFER_TOO_SMALL, 600, FALSE}, Case{EFI_BUFFER_TOO_SMALL, 0, FALSE},
                 Case{EFI_SUCCESS, 0, TRUE}}) {
    size = c.size;
    answer = c.answer;
    auto get = [](const CHAR16 *name, const EFI_GUID *guid, UINT32 *, UINTN *data_size, VOID *) EFIAPI -> EFI_STATUS {
      EXPECT_EQ(std::u16string(name), u"Setup");
      EXPECT_TRUE(CompareGuid(guid, &gNvramSetupGuid));
      // The check must probe with a zero size, asking for the length and not for the data.
      EXPECT_EQ(*data_size, 0u);
      *data_size = size;
      return answer;
    };
    EXPECT_EQ(SetupSizeIsValid(get), c.valid) << c.size;
  }
}

// --- the store list ----------------------------------------------------------------------
struct ListCase {
  UINT32 mode;
  std::vector<UINT8> kinds;  // per entry before the volatile store; 0xFF the NV store
  // Expected to be true in the modes that put a defaults store ahead of the NV store.
  bool nv_hides_shadowed;
};

class StoreListOrder : public ::testing::TestWithParam<ListCase> {};

TEST_P(StoreListOrder, FollowsTheMode) {
  const ListCase &c = GetParam();
  Startup st;
  st.Seed({{u"StdDefaults", RecordImage({{u"Knob", B("std")}}), kNvBs, &gNvramDefaultsGuid},
           {u"MfgDefaults", RecordImage({{u"Knob", B("mfg")}}), kNvBs, &gNvramDefaultsGuid}});
  st.hob.Mode = c.mode;
  ASSERT_EQ(st.Start(), EFI_SUCCESS);
  NVRAM_GLOBALS &g = st.ctx.Globals;
  // The extra entry is the volatile store, which comes last in each mode.
  ASSERT_EQ(g.StoreCount, c.kinds.size() + 1);
  for (size_t i = 0; i < c.kinds.size(); i++) {
    if (c.kinds[i] == 0xFF) {
      // Compares addresses, not contents: NvStore has to point into the store array itself.
      EXPECT_EQ(&g.Stores[i], g.NvStore);
      EXPECT_EQ((g.NvStore->Flags & STORE_HIDE_SHADOWED) != 0, c.nv_hides_shadowed);
    } else {
      EXPECT_EQ(st.ctx.DefaultsKind[i], c.kinds[i]);
      EXPECT_EQ(g.Stores[i].Flags, STORE_DEFAULTS_FLAGS);
    }
  }
  EXPECT_EQ(&g.Stores[c.kinds.size()], g.VolatileStore);
  // After a commit each defaults store still shows its own variable.
  NVRAM_STORE image;
  // Compacting can move the nested images inside the NV store. The commit therefore has to leave
  // the defaults stores pointing at the new places, which the loop below verifies.
  ASSERT_EQ(BuildCompactedImage(&st.ctx, g.NvStore, nullptr, nullptr, &image, nullptr), EFI_SUCCESS);
  ASSERT_EQ(CommitImage(&st.ctx, g.NvStore, &image, FALSE), EFI_SUCCESS);
  ReleaseMemoryStore(&st.ctx, &image);
  for (size_t i = 0; i < c.kinds.size(); i++) {
    if (c.kinds[i] == 0xFF) continue;
    // In: the buffer's capacity; out: the length of the value. The stored value has no terminator,
    // so the string is built with this length.
    UINTN size = 8;
    char value[8] = {0};
    ASSERT_EQ(GetFromStore(u"Knob", &kGuidA, nullptr, &size, value, &g.Stores[i], nullptr), EFI_SUCCESS);
    EXPECT_EQ(std::string(value, size), c.kinds[i] == NVRAM_DEFAULTS_MFG ? "mfg" : "std");
    // A defaults store is a view into the NV store's memory, not a copy, so its start must lie
    // within that store's bounds.
    EXPECT_GE(g.Stores[i].Begin, g.NvStore->Begin);
    EXPECT_LT(g.Stores[i].Begin, g.NvStore->Begin + g.NvStore->Size);
  }
}

constexpr UINT8 NV = 0xFF;
// Manufacturing mode puts the "MfgDefaults" store ahead of the NV store, and defaults-first moves
// "StdDefaults" ahead of it. With both bits set the manufacturing defaults still come first.
INSTANTIATE_TEST_SUITE_P(
    Modes, StoreListOrder,
    ::testing::Values(ListCase{0, {NV, NVRAM_DEFAULTS_STD}, false},
                      ListCase{NVRAM_MODE_MANUFACTURING, {NVRAM_DEFAULTS_MFG, NV, NVRAM_DEFAULTS_STD}, true},
                      ListCase{NVRAM_MODE_DEFAULTS_FIRST, {NVRAM_DEFAULTS_STD, NV}, true},
                      ListCase{NVRAM_MODE_MANUFACTURING | NVRAM_MODE_DEFAULTS_FIRST,
                               {NVRAM_DEFAULTS_MFG, NVRAM_DEFAULTS_STD, NV}, true}));

TEST(StoreListOrder, ManufacturingWithoutMfgDefaultsKeepsStdDefaultsInItsPlace) {
  Startup st;
  st.Seed({{u"StdDefaults", RecordImage({{u"Knob", B("std")}}), kNvBs, &gNvramDefaultsGuid}});
  // Asks for manufacturing defaults while just "StdDefaults" is stored, so the list falls back to
  // the NV store followed by the standard defaults.
  st.hob.Mode = NVRAM_MODE_MANUFACTURING;
  ASSERT_EQ(st.Start(), EFI_SUCCESS);
  // "MfgDefaults" appears later; the one defaults store must not turn into it.
  ASSERT_EQ(EngineRig::Put(st.ctx.Globals.NvStore, u"MfgDefaults", RecordImage({{u"Knob", B("mfg")}}), kNvBs,
                           gNvramDefaultsGuid),
            EFI_SUCCESS);
  RefreshDefaultsStores(&st.ctx);
  // Index 1 follows the NV store at index 0. Had the refresh looked the kind up again from the
  // mode, this entry would now answer "mfg".
  NVRAM_STORE *d = &st.ctx.Globals.Stores[1];
  UINTN size = 8;
  char value[8] = {0};
  ASSERT_EQ(GetFromStore(u"Knob", &kGuidA, nullptr, &size, value, d, nullptr), EFI_SUCCESS);
  EXPECT_EQ(std::string(value, size), "std");
}

// --- new defaults images ------------------------------------------------------------------
struct UpdateCase {
  // One candidate image, checked against a store whose current defaults are kCurrent, and the
  // verdict expected for it.
  const char *what;
  std::vector<Var> image;
  EFI_STATUS want;
};

// The baseline has one variable for each treatment: Knob may change its value but not its size,
// the rules in the test protect Locked, and PlatformLang may also change its size.
const std::vector<Var> kCurrent = {{u"Knob", B("aaaa")},
                                   {u"Locked", B("ro")},
                                   {u"PlatformLang", B("en-US"), kNvBsRt, &kGlobal}};

class DefaultsUpdate : public ::testing::TestWithParam<UpdateCase> {};

TEST_P(DefaultsUpdate, OnlyValueChangesPass) {
  const UpdateCase &c = GetParam();
  Startup st;
  st.Seed({{u"StdDefaults", RecordImage(kCurrent), kNvBs, &gNvramDefaultsGuid}});
  ASSERT_EQ(st.Start(), EFI_SUCCESS);
  // The second callback is asked about single variables. EFI_WRITE_PROTECTED makes Locked
  // read-only, while EFI_NOT_READY raises no objection, as the accepted change of Knob shows. An
  // unchanged Locked still passes, so the protection concerns changes of value.
  NVRAM_DEFAULTS_RULES rules = {nullptr,
                                [](VOID *, const CHAR16 *name, const EFI_GUID *, UINT32, UINTN, const VOID *) {
                                  return std::u16string(name) == u"Locked" ? EFI_WRITE_PROTECTED : EFI_NOT_READY;
                                },
                                nullptr};
  Bytes image = RecordImage(c.image);
  EXPECT_EQ(CheckDefaultsImageUpdate(&st.ctx, NVRAM_STD_DEFAULTS_NAME, image.size(), image.data(), &rules), c.want)
      << c.what;
}

// PlatformLang may grow from 5 bytes to 7, whereas Knob growing from 4 to 5 is refused. The last
// row shrinks PlatformLang while Locked is missing, so its freedom in size must not cover up a
// dropped variable.
INSTANTIATE_TEST_SUITE_P(
    Images, DefaultsUpdate,
    ::testing::Values(
        UpdateCase{"same image", kCurrent, EFI_SUCCESS},
        UpdateCase{"a value changed",
                   {{u"Knob", B("bbbb")}, {u"Locked", B("ro")}, {u"PlatformLang", B("en-US"), kNvBsRt, &kGlobal}},
                   EFI_SUCCESS},
        UpdateCase{"PlatformLang takes the size change",
                   {{u"Knob", B("aaaa")}, {u"Locked", B("ro")}, {u"PlatformLang", B("de-DE-x"), kNvBsRt, &kGlobal}},
                   EFI_SUCCESS},
        UpdateCase{"another size changed",
                   {{u"Knob", B("aaaaa")}, {u"Locked", B("ro")}, {u"PlatformLang", B("en-US"), kNvBsRt, &kGlobal}},
                   EFI_ACCESS_DENIED},
        UpdateCase{"a read-only value changed",
                   {{u"Knob", B("aaaa")}, {u"Locked", B("rw")}, {u"PlatformLang", B("en-US"), kNvBsRt, &kGlobal}},
                   EFI_ACCESS_DENIED},
        UpdateCase{"attributes changed",
                   {{u"Knob", B("aaaa"), kNvBs}, {u"Locked", B("ro")}, {u"PlatformLang", B("en-US"), kNvBsRt, &kGlobal}},
                   EFI_ACCESS_DENIED},
        UpdateCase{"a variable added",
                   {{u"Knob", B("aaaa")}, {u"Locked", B("ro")}, {u"PlatformLang", B("en-US"), kNvBsRt, &kGlobal},
                    {u"New", B("n")}},
                   EFI_ACCESS_DENIED},
        UpdateCase{"a variable dropped, PlatformLang shrunk to hide it",
                   {{u"Knob", B("aaaa")}, {u"PlatformLang", B("e"), kNvBsRt, &kGlobal}}, EFI_ACCESS_DENIED}));


// Free space in the image can make up for a dropped record, so the sizes alone agree.
TEST(DefaultsUpdate, DroppedVariableHiddenByFreeSpaceIsRefused) {
  Startup st;
  Bytes current = RecordImage(kCurrent);
  st.Seed({{u"StdDefaults", current, kNvBs, &gNvramDefaultsGuid}});
  ASSERT_EQ(st.Start(), EFI_SUCCESS);
  std::vector<Var> fewer = {kCurrent[0], kCurrent[2]};
  // Both remaining variables still need their two GUIDs, so the tables are equally long and the
  // difference is just the space of the dropped Locked record.
  size_t pad = current.size() - RecordImage(fewer).size();
  // The padding goes between the records and the GUID table, where it reads as erased free space.
  Bytes image = RecordImage(fewer, 0x800, pad);
  ASSERT_EQ(image.size(), current.size());
  EXPECT_EQ(CheckDefaultsImageUpdate(&st.ctx, NVRAM_STD_DEFAULTS_NAME, image.size(), image.data(), nullptr),
            EFI_ACCESS_DENIED);
}

TEST(DefaultsUpdate, RulesAndMissingStore) {
  Startup st;
  st.Seed({{u"StdDefaults", RecordImage(kCurrent), kNvBs, &gNvramDefaultsGuid}});
  ASSERT_EQ(st.Start(), EFI_SUCCESS);
  Bytes image = RecordImage(kCurrent);
  // Just "StdDefaults" is stored, so there is nothing to compare a manufacturing image with.
  EXPECT_EQ(CheckDefaultsImageUpdate(&st.ctx, NVRAM_MFG_DEFAULTS_NAME, image.size(), image.data(), nullptr),
            EFI_NOT_FOUND);
  // The first callback can refuse on its own: the image offered here is identical to the current
  // one.
  NVRAM_DEFAULTS_RULES deny = {[](VOID *, const CHAR16 *, const EFI_GUID *, UINT32, UINTN, const VOID *) {
                                 return EFI_ACCESS_DENIED;
                               },
                               nullptr, nullptr};
  EXPECT_EQ(CheckDefaultsImageUpdate(&st.ctx, NVRAM_STD_DEFAULTS_NAME, image.size(), image.data(), &deny),
            EFI_ACCESS_DENIED);
  // An unexpected error from the second callback counts as a refusal and is reported as
  // EFI_ACCESS_DENIED, not passed through. Compare EFI_NOT_READY above, which lets the variable
  // pass.
  NVRAM_DEFAULTS_RULES check_fails = {nullptr,
                                      [](VOID *, const CHAR16 *, const EFI_GUID *, UINT32, UINTN, const VOID *) {
                                        return EFI_DEVICE_ERROR;
                                      },
                                      nullptr};
  EXPECT_EQ(CheckDefaultsImageUpdate(&st.ctx, NVRAM_STD_DEFAULTS_NAME, image.size(), image.data(), &check_fails),
            EFI_ACCESS_DENIED);
  // After ExitBootServices only non-volatile runtime variables may be carried.
  st.platform.BootServicesRunning = FALSE;
  EXPECT_EQ(CheckDefaultsImageUpdate(&st.ctx, NVRAM_STD_DEFAULTS_NAME, image.size(), image.data(), nullptr),
            EFI_SUCCESS);
  Bytes bs_only = RecordImage({{u"Knob", B("aaaa"), kNvBs}});
  EXPECT_EQ(CheckDefaultsImageUpdate(&st.ctx, NVRAM_STD_DEFAULTS_NAME, bs_only.size(), bs_only.data(), nullptr),
            EFI_ACCESS_DENIED);
}

}  // namespace
}  // namespace var_store_test

namespace var_store_test {
namespace {

// A power cut after every byte the start-up's reset programs: the next start-up opens the
// store with every variable at its value before the reset or after it.
TEST(StartupCut, ResetToDefaultsAtEveryByte) {
  // Shared by the measuring run and the cut runs, so that they start from the same flash contents
  // and the byte count measured first applies to the later ones.
  auto seed = [](Startup &st) {
    st.Seed({{u"StdDefaults", RecordImage({{u"Knob", B("default")}}), kNvBs, &gNvramDefaultsGuid},
             {u"User", B("mine")}, {u"Knob", B("changed")}, {u"PK", B("key"), kNvBsRt, &kGlobal}});
    st.hob.Mode = NVRAM_MODE_RESET_DEFAULTS;
    st.have_file = false;
  };
  uint64_t total = 0;
  {
    Startup st;
    seed(st);
    ASSERT_EQ(st.Start(), EFI_SUCCESS);
    // Bytes programmed by one undisturbed start-up with its reset; this sets the range of cut
    // points.
    total = st.part->BytesProgrammed();
  }
  // Guards against an empty exercise: if the reset programmed next to nothing, the loop would pass
  // without testing much.
  ASSERT_GT(total, 50u);
  // Both ends are included: 0 cuts before the first byte is programmed, and total lets the whole
  // reset through.
  for (uint64_t k = 0; k <= total; k++) {
    SCOPED_TRACE(testing::Message() << "cut after " << k << " of " << total);
    Startup st;
    seed(st);
    st.cut_after = k;
    // The status is ignored because a start-up that loses power may fail at any stage; what counts
    // is the flash it leaves behind.
    st.Start();
    st.cut_after = ~0ull;
    // Without this the second start-up would be asked to reset again and would hide the state the
    // cut left behind.
    st.hob.Mode = 0;
    ASSERT_EQ(st.Start(), EFI_SUCCESS);
    Bytes out;
    ASSERT_EQ(st.Get(u"Knob", &out), EFI_SUCCESS);
    EXPECT_TRUE(out == B("changed") || out == B("default"));
    EFI_STATUS user = st.Get(u"User", &out);
    // Check the status before out: if User is missing, out still holds the value read for Knob.
    EXPECT_TRUE(user == EFI_NOT_FOUND || (user == EFI_SUCCESS && out == B("mine")));
    ASSERT_EQ(st.Get(u"PK", &out, kGlobal), EFI_SUCCESS);
    EXPECT_EQ(out, B("key"));
    // With every byte programmed the reset must have taken effect, so the state before it is no
    // longer acceptable here.
    if (k == total) {
      EXPECT_EQ(user, EFI_NOT_FOUND);
    }
  }
}

}  // namespace
}  // namespace var_store_test

namespace var_store_test {
namespace {

// Firmware volumes behind boot services: the second one carries the file.
struct Volumes {
  // Pool buffers handed out and not yet freed, counting handle lists and file contents alike. This
  // and the lists below are static because boot service functions receive no context pointer.
  static inline int pools = 0;
  static inline std::vector<EFI_FIRMWARE_VOLUME2_PROTOCOL> fvs;
  // A handle is the volume's index in fvs plus one, which keeps the first handle from being null.
  static inline std::vector<EFI_HANDLE> handles;
  static EFI_STATUS EFIAPI Locate(EFI_LOCATE_SEARCH_TYPE type, const EFI_GUID *guid, VOID *, UINTN *count,
                                  EFI_HANDLE **buffer) {
    EXPECT_EQ(type, ByProtocol);
    EXPECT_TRUE(CompareGuid(guid, &gEfiFirmwareVolume2ProtocolGuid));
    // Returns before allocating, so with no volumes there is nothing for the caller to free.
    if (handles.empty()) return EFI_NOT_FOUND;
    *count = handles.size();
    *buffer = static_cast<EFI_HANDLE *>(std::malloc(sizeof(EFI_HANDLE) * handles.size()));
    std::copy(handles.begin(), handles.end(), *buffer);
    pools++;
    return EFI_SUCCESS;
  }
  static EFI_STATUS EFIAPI Handle(EFI_HANDLE handle, const EFI_GUID *, VOID **iface) {
    *iface = &fvs[reinterpret_cast<uintptr_t>(handle) - 1];
    return EFI_SUCCESS;
  }
  static EFI_STATUS EFIAPI Free(VOID *p) {
    pools--;
    std::free(p);
    return EFI_SUCCESS;
  }
  static EFI_STATUS EFIAPI Missing(const EFI_FIRMWARE_VOLUME2_PROTOCOL *, const EFI_GUID *, EFI_SECTION_TYPE, UINTN,
                                   VOID **, UINTN *, UINT32 *) {
    return EFI_NOT_FOUND;
  }
  static EFI_STATUS EFIAPI Present(const EFI_FIRMWARE_VOLUME2_PROTOCOL *, const EFI_GUID *name,
                                   EFI_SECTION_TYPE type, UINTN instance, VOID **buffer, UINTN *size, UINT32 *) {
    // Answers just for the first raw section of the defaults file, so a reader that asks for
    // another file, section type or instance finds nothing.
    if (!CompareGuid(name, &gNvramDefaultsFileGuid) || type != EFI_SECTION_RAW || instance != 0) return EFI_NOT_FOUND;
    *buffer = std::malloc(4);
    std::memcpy(*buffer, "NVAR", 4);
    *size = 4;
    pools++;
    return EFI_SUCCESS;
  }
};

TEST(DefaultsFile, FirstVolumeWithTheFileAnswers) {
  // Zeroed apart from the three services set below; a reader that called any other service would
  // jump through a null pointer.
  EFI_BOOT_SERVICES bs{};
  bs.LocateHandleBuffer = Volumes::Locate;
  bs.HandleProtocol = Volumes::Handle;
  bs.FreePool = Volumes::Free;
  VOID *image = nullptr;
  UINTN size = 0;
  Volumes::handles.clear();
  EXPECT_EQ(ReadDefaultsFileFromVolumes(&bs, &image, &size), EFI_NOT_FOUND);
  Volumes::fvs.assign(2, EFI_FIRMWARE_VOLUME2_PROTOCOL{});
  Volumes::fvs[0].ReadSection = Volumes::Missing;
  Volumes::fvs[1].ReadSection = Volumes::Present;
  Volumes::handles = {reinterpret_cast<EFI_HANDLE>(1)};
  EXPECT_EQ(ReadDefaultsFileFromVolumes(&bs, &image, &size), EFI_NOT_FOUND);
  // The handle list has to be freed on the failing path too, when no volume has the file.
  EXPECT_EQ(Volumes::pools, 0);
  // The first volume lacks the file and the second has it, so the search must go on after a miss.
  Volumes::handles = {reinterpret_cast<EFI_HANDLE>(1), reinterpret_cast<EFI_HANDLE>(2)};
  ASSERT_EQ(ReadDefaultsFileFromVolumes(&bs, &image, &size), EFI_SUCCESS);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(std::memcmp(image, "NVAR", 4), 0);
  EXPECT_EQ(Volumes::pools, 1);  // only the file's buffer is left to the caller
  Volumes::Free(image);
}

}  // namespace
}  // namespace var_store_test
