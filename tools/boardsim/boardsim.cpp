/*
 * Boots a simulated board in virtual time and logs what its firmware drivers do. ParseOptions
 * fills the Options, and Run picks the image folder and hands over to a Session, which owns the
 * machine and repeats BootOnce for as long as a boot ends in a reset. Each boot builds a new
 * host::Boot around the same machine, installs the tables and services the drivers expect,
 * dispatches the driver images in order, then plays input and shows the screen. Machine, console,
 * variable store and setup stage outlive a single boot, so state carries over a reset; it is also
 * saved to disk after each boot.
 */
#include "boardsim.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "boot_timing.h"
#include "easy_board.h"
#include "fan_led_board.h"
#include "cpu_settings/cbs_bridge_protocol.h"
#include "cpu_settings/cbs_kit_layout.h"
#include "cpu_settings/x3d_prompt_protocols.h"
#include "firmware_files.h"
#include "host/boot.h"
#include "host/console/console_devices.h"
#include "host/console/input_script.h"
#include "host/devices/standard_board.h"
#include "host/devices/tuning_devices.h"
#include "host/events.h"
#include "host/images.h"
#include "host/protocols.h"
#include "host/runtime.h"
#include "host/smm.h"
#include "host/standins/acpi_tables.h"
#include "host/standins/amd_config_tokens.h"
#include "host/standins/board_pci_table.h"
#include "host/standins/cbs_smm_side.h"
#include "host/standins/tuning_pei_hobs.h"
#include "library/base_memory.h"
#include "library/print.h"
#include "nv_state.h"
#include "pci_fabric_board.h"
#include "tuning_hub_hook.h"
#include "usb_stick.h"
#include "var_store_sim.h"
#include "pci_host_bridge/pci_hb_records.h"
#include "setup_stage.h"
#include "tuning_hub/tuning_hub_protocol.h"
#include "uefi/protocols/device_path.h"
#include "uefi/protocols/graphics_output.h"
#include "uefi/protocols/loaded_image.h"
#include "uefi/protocols/pci_host_bridge_resource_allocation.h"
#include "uefi/protocols/pci_hot_plug_init.h"
#include "uefi/protocols/pci_root_bridge_io.h"
#include "uefi/protocols/simple_file_system.h"
#include "uefi/protocols/simple_text_in.h"
#include "uefi/protocols/variable_arch.h"
#include "uefi/smm.h"
#include "window.h"
#include "x3d_board.h"

namespace boardsim {
namespace {

// Accepts a whole decimal number from 0 to max. Null or empty text, trailing characters ("12x")
// and values too big for 64 bits all fail, and *out is then left untouched.
bool ParseNumber(const char *text, uint64_t max, uint64_t *out) {
  if (!text || !*text) return false;
  char *end = nullptr;
  // strtoull reports overflow only through errno and never clears it, so an old error would
  // otherwise reject a good number.
  errno = 0;
  unsigned long long v = std::strtoull(text, &end, 10);
  if (errno || *end || v > max) return false;
  *out = v;
  return true;
}

// A variable name for the log: ASCII as it is, anything else as '?'.
std::string AsciiText(const std::u16string &s) {
  std::string out;
  // Works per UTF-16 unit, so a character stored as a surrogate pair gives two question marks.
  for (char16_t c : s) out += (c < 0x80) ? (char)c : '?';
  return out;
}

// PCD tokens of the PCI Express segment table the PCI host bridge reads.
constexpr uint32_t kPcdEcamSegmentCount = 89;
constexpr uint32_t kPcdEcamBases = 90;

// The processors a CBS bridge build serves, with its image and settings-image layout.
struct CbsBridgeBuild {
  // The image name goes into the driver order and the layout to the SMM side, so both must
  // describe the same build.
  const char *cpu;
  const char *image;
  const CBS_KIT_LAYOUT *layout;
};
const CbsBridgeBuild kCbsBridges[] = {
    {"krackan_point", "CbsBridgeStxKrk", &gCbsKitStxKrkLayout},
    {"phoenix", "CbsBridgePhx", &gCbsKitPhxLayout},
    {"phoenix_mobile", "CbsBridgePhx", &gCbsKitPhxLayout},
};

// The CBS bridge build that serves the processor, or NULL (the X3D prompt serves it).
const CbsBridgeBuild *CbsBridgeFor(const std::string &cpu) {
  // The result points into the static table, so callers may keep it. Names must match exactly; an
  // unknown processor gets NULL just like an X3D one.
  for (const CbsBridgeBuild &b : kCbsBridges)
    if (cpu == b.cpu) return &b;
  return nullptr;
}

struct KnownGuid {
  const EFI_GUID *guid;
  const char *name;
};

// Names for the protocols the boot log meets most; others print as GUIDs.
const KnownGuid kKnownGuids[] = {
    {&gEfiLoadedImageProtocolGuid, "LoadedImage"},
    {&gEfiLoadedImageDevicePathProtocolGuid, "LoadedImageDevicePath"},
    {&gEfiDevicePathProtocolGuid, "DevicePath"},
    {&gEfiPciRootBridgeIoProtocolGuid, "PciRootBridgeIo"},
    {&gEfiPciHostBridgeResourceAllocationProtocolGuid, "PciHostBridgeResourceAllocation"},
    {&gEfiPciHotPlugInitProtocolGuid, "PciHotPlugInit"},
    {&gEfiVariableArchProtocolGuid, "VariableArch"},
    {&gEfiVariableWriteArchProtocolGuid, "VariableWriteArch"},
    {&gEfiMonotonicCounterArchProtocolGuid, "MonotonicCounterArch"},
    {&gEfiGraphicsOutputProtocolGuid, "GraphicsOutput"},
    {&gEfiSimpleTextInputExProtocolGuid, "SimpleTextInputEx"},
    {&gEfiSimpleFileSystemProtocolGuid, "SimpleFileSystem"},
    {&gEfiSmmCommunicationProtocolGuid, "SmmCommunication"},
    {&gEfiMmCommunication2ProtocolGuid, "MmCommunication2"},
    {&gTuningHubProtocolGuid, "TuningHub"},
    {&gTuningItemReadyProtocolGuid, "TuningItemReady"},
    {&gTuningMonitorReadyProtocolGuid, "TuningMonitorReady"},
    {&gTuningClockReadyProtocolGuid, "TuningClockReady"},
    {&gTuningFailsafeReadyProtocolGuid, "TuningFailsafeReady"},
    {&gTuningOptionReadyProtocolGuid, "TuningOptionReady"},
    {&gTuningOcReadyProtocolGuid, "TuningOcReady"},
    {&gPciHbDataProtocolGuid, "PciHbData"},
    {&gCbsBridgeProtocolGuid, "CbsBridge"},
    {&gX3dKeyMapProtocolGuid, "X3dKeyMap"},
    {&gPromptReadyProtocolGuid, "PromptReady"},
    {&gMessageBoxProtocolGuid, "MessageBox"},
};

std::string ProtocolName(const EFI_GUID &guid) {
  // A linear search that returns the first match, so a GUID listed twice would print under its
  // first name.
  for (const KnownGuid &k : kKnownGuids)
    if (CompareGuid(k.guid, &guid)) return k.name;
  return host::GuidToText(guid);
}

std::string StatusText(EFI_STATUS status) {
  char buf[64];
  // %r is the UEFI print library's format for an EFI_STATUS; standard printf has no such
  // conversion.
  AsciiSPrint(buf, sizeof buf, "%r", status);
  return buf;
}

bool FileExists(const std::string &path) {
  struct stat st;
  // stat follows symbolic links, so a link to an image counts, while a folder of that name does
  // not.
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A run of the simulator: boots of one machine, each with the drivers in order and then
// the screen until the key script and the run time are over (headless) or the window is
// closed; a reset boots again.
class Session {
 public:
  // Keeps a reference to the options, not a copy, so they must outlive the session. The driver
  // order is worked out once and is the same for each boot.
  explicit Session(const Options &options)
      : options_(options), order_(DispatchOrder(options.cpu)) {}

  // Returns the exit code: 2 for settings that cannot be used, 1 when state or screenshot cannot
  // be read or written or the boots keep resetting, otherwise 0. The machine and its devices are
  // built once here, before the boot loop.
  int Run() {
    std::string error;
    // With fresh the saved state is only left unread; the folder is still written after each boot
    // and so takes on the new machine's state.
    if (!options_.fresh && !LoadNvState(options_.state_dir, machine_, &error)) {
      std::fprintf(stderr, "boardsim: %s\n", error.c_str());
      return 1;
    }
    host::BoardOptions board_options;
    board_options.cpu_preset = options_.cpu.c_str();
    if (!host::FindCpuPreset(options_.cpu)) {
      std::fprintf(stderr, "boardsim: unknown processor preset '%s'\n", options_.cpu.c_str());
      return 2;
    }
    board_ = &host::BuildStandardBoard(machine_, board_options);
    pci_ = std::make_unique<PciFabricBoard>(machine_, options_.pci_short_of_mmio);
    tuning_ = &host::BuildTuningDevices(machine_);
    SetBoardSensors(*tuning_);
    SetFanHeaderSensors(*tuning_);
    setup_.UseEmbeddedController(tuning_->ec());
    machine_.SetDebugEcho(!options_.quiet);

    host::ConsoleConfig console_config;
    // ParseOptions lets mode numbers up to 15 through; the real limit is the console's mode list,
    // checked here before the number is used as the initial mode.
    if (options_.mode >= console_config.graphics.modes.size()) {
      std::fprintf(stderr, "boardsim: graphics mode %u does not exist\n", options_.mode);
      return 2;
    }
    console_config.graphics.initial_mode = options_.mode;
    console_config.mouse_config.resolution_z = 1;  // the board's mouse has a wheel
    console_ = std::make_unique<host::ConsoleDevices>(console_config);
    // A missing stick gives only a message, and the run goes on without it.
    if (!AddBoardVolumes(*console_, options_.state_dir))
      std::fprintf(stderr, "boardsim: no USB stick in %s\n", UsbStickFolder(options_.state_dir).c_str());

    // Loaded before the window opens, so a bad script ends the run without one appearing.
    if (!options_.keys_file.empty() &&
        !host::LoadInputScript(options_.keys_file, &script_, &error)) {
      std::fprintf(stderr, "boardsim: %s: %s\n", options_.keys_file.c_str(), error.c_str());
      return 2;
    }
    // From here on the code tests window_ and not options_.headless, so a failed open takes the
    // same path as a headless run.
    if (!options_.headless) window_ = Window::Open(console_->Graphics());
    if (!options_.headless && !window_)
      std::printf("boardsim: no display, running headless\n");

    int code = 0;
    for (uint32_t n = 1; n <= options_.max_boots; ++n) {
      host::ResetKind end = BootOnce(n);
      // Saved before the kind of end is looked at, so settings written just before a reset are
      // kept too. A failed save sets the exit code but does not stop the following boots.
      if (!SaveNvState(options_.state_dir, machine_, &error)) {
        std::fprintf(stderr, "boardsim: %s\n", error.c_str());
        code = 1;
      }
      if (end == host::ResetKind::None || end == host::ResetKind::Shutdown ||
          end == host::ResetKind::Idle) {
        break;
      }
      std::printf("boardsim: reset (%s), booting again\n", host::ResetKindName(end));
      // With max_boots 4, boots 1 to 4 may each end in a reset; after the fourth this reports the
      // limit, and the loop condition then ends the run.
      if (n == options_.max_boots) {
        std::printf("boardsim: %u boots in a row ended in a reset; stopping\n", n);
        code = 1;
      }
    }
    if (options_.boot_time) BootTiming::PrintMs("boardsim: boot time ", boot_ns_, " (virtual)");
    // Skipped when the setup program's screen was already saved, since a later picture would
    // overwrite it. With a window, or when that earlier save failed, the picture is written here.
    if (!options_.screenshot.empty() && !setup_shot_ &&
        !console_->Graphics().SavePng(options_.screenshot)) {
      std::fprintf(stderr, "boardsim: cannot write %s\n", options_.screenshot.c_str());
      code = 1;
    }
    return code;
  }

 private:
  // Runs one boot from the hand-over data to the log of how it ended. The services that live for
  // one boot are locals declared after the Boot, so they are destroyed before it and stay valid
  // throughout boot.Run.
  host::ResetKind BootOnce(uint32_t number) {
    // What the earlier boot phases hand over.
    host::BootConfig config;
    config.hob_list = host::TuningPeiHobs{}.Build();
    // Created on the first boot and kept, while Configure runs for each boot because the
    // configuration is new each time.
    if (!var_store_) var_store_ = std::make_unique<VarStoreSim>(machine_);
    var_store_->Configure(config);
    // PCI Express: one segment, its ECAM window where the machine decodes it.
    auto u64 = [](uint64_t v) {
      // A PCD value is passed as raw bytes; the copy keeps the host's byte order.
      std::vector<uint8_t> b(8);
      std::memcpy(b.data(), &v, 8);
      return b;
    };
    // The count and the table of bases belong together: one segment means a single 8-byte base in
    // the next entry.
    config.pcds.push_back({kPcdEcamSegmentCount, u64(1)});
    config.pcds.push_back({kPcdEcamBases, u64(machine_.EcamBase())});
    timing_ = std::make_unique<BootTiming>(machine_.Clock());
    // The configuration is moved into the boot, so entries must be added above this line.
    host::Boot boot(machine_, std::move(config));
    std::printf("== boot %u (machine boot %u)\n", number, machine_.BootCount());
    boot.SetAssertHandler([](const host::AssertFailure &f) {
      std::printf("   ASSERT %s:%llu: %s\n", f.file.c_str(), (unsigned long long)f.line,
                  f.description.c_str());
    });
    boot.Runtime().OnVariableWritten(
        [](const std::u16string &name, const EFI_GUID &guid, uint32_t attrs, size_t size) {
          std::printf("   variable %s %s attributes 0x%x, %zu bytes\n", AsciiText(name).c_str(),
                      host::GuidToText(guid).c_str(), attrs, size);
        });
    // From here status carries the first failure: each later checked step is skipped once it is an
    // error, and the result is tested once, just before the drivers would run.
    EFI_STATUS status = console_->Install(boot);
    // The board's own tables that the firmware core publishes before the drivers run.
    host::standins::BoardPciTable pci_table = host::standins::BoardPciTable::Desktop();
    if (!EFI_ERROR(status)) status = pci_table.Install(boot);
    host::standins::AcpiTables acpi(boot);
    if (!EFI_ERROR(status)) status = acpi.InstallTableProtocol();
    if (!EFI_ERROR(status)) status = acpi.InstallSdtProtocol();
    if (!EFI_ERROR(status)) status = acpi.Add(host::standins::AcpiFadt(6));
    if (!EFI_ERROR(status)) status = acpi.Add(host::standins::RootBridgeDsdt({"PCI0", "PCI1"}));
    // The processor maker's configuration tokens and, on the families a CBS bridge
    // serves, the SMM side that takes its settings image.
    host::standins::ConfigTokenService tokens(boot);
    // The returned object is held in a local until the boot is over.
    auto firmware_files = InstallFirmwareFiles(boot);
    if (!EFI_ERROR(status)) status = tokens.Install();
    if (!EFI_ERROR(status)) status = var_store_->Install(boot);
    if (!EFI_ERROR(status)) status = pci_->BeforeDrivers(boot, options_.pci_bottom_fixed);
    // Stays empty on processors served by the X3D prompt. It is given the address of tokens, which
    // is declared earlier and is therefore destroyed later.
    std::unique_ptr<host::standins::CbsSmmSide> cbs_smm;
    if (const CbsBridgeBuild *bridge = CbsBridgeFor(options_.cpu)) {
      cbs_smm = std::make_unique<host::standins::CbsSmmSide>(boot, *bridge->layout, &tokens);
      if (!EFI_ERROR(status)) status = cbs_smm->Install();
    }
    tuning_hook_ = std::make_unique<TuningHubHook>(boot, *tuning_);
    if (!EFI_ERROR(status)) status = tuning_hook_->Install();
    // Added only after the services above are installed, so the log lists what comes later and not
    // the board's own protocols.
    boot.Protocols().AddInstallObserver([](EFI_HANDLE, const EFI_GUID &guid, void *) {
      std::printf("     protocol %s\n", ProtocolName(guid).c_str());
    });
    auto x3d = SetUpX3dBoard(boot, machine_, CbsBridgeFor(options_.cpu) != nullptr, number);
    if (EFI_ERROR(status)) {
      std::printf("   board set-up failed: %s\n", StatusText(status).c_str());
      // The console outlives this Boot, so both ways out of the function detach it before the Boot
      // is destroyed.
      console_->Detach();
      return host::ResetKind::None;
    }
    // The board's list of POST codes grows over all boots. Remembering its length lets the log
    // show only the new ones: with 40 entries before and 65 after, entries 40 to 64 are printed.
    size_t post_seen = board_->post_codes().Entries().size();
    // A reset leaves this lambda early, so the steps after it are skipped; for instance boot_ns_
    // keeps the time of an earlier boot when a driver resets during dispatch.
    host::ResetKind end = boot.Run([&] {
      setup_.Install(boot, machine_);
      Dispatch(boot);
      boot_ns_ = timing_->BootEnded();
      // Must come before setup_.Run, because it sets the input_end_ns_ that a headless run uses as
      // its limit.
      StartInput();
      // With a window there is no time limit and the callback pumps the window; headless, the
      // limit is input_end_ns_ and the other callback takes the screenshot.
      if (window_)
        setup_.Run(boot, machine_, UINT64_MAX, [this] { return window_->Pump(*console_); });
      else
        setup_.Run(boot, machine_, input_end_ns_, nullptr, [this] { SetupScreenshot(); });
      ShowScreen(boot);
    });
    // Placed outside the lambda so that it also runs after a reset.
    setup_.Finish();
    // None means that the lambda ran to its end; only then are the checks after the drivers made
    // and the boot asked what ended it.
    if (end == host::ResetKind::None) {
      pci_->AfterDrivers(boot, true);
      end = boot.EndedBy();
    }
    PrintPostCodes(post_seen);
    PrintEnd(end);
    console_->Detach();
    return end;
  }

  // How the boot ended. A headless run that ends with the setup program still up (in a
  // frame other than the advanced one) is a normal end of the run, not a boot gone idle.
  void PrintEnd(host::ResetKind end) {
    if (end == host::ResetKind::Idle && setup_.EndedWithProgramUp()) {
      std::printf("   run ended with the setup program still up (it was not back %llu ms after "
                  "the leave request, which only the advanced frame takes)\n",
                  (unsigned long long)SetupStage::kLeaveGraceMs);
    } else if (end == host::ResetKind::Idle) {
      std::printf("   boot ended: idle (waiting with nothing left that could wake it)\n");
    } else if (end != host::ResetKind::None) {
      std::printf("   boot ended: %s\n", host::ResetKindName(end));
    }
  }

  // A reset unwinds out of a driver's entry without running destructors, so nothing
  // here that owns memory may live on the stack across a driver call: the names are
  // members.
  void Dispatch(host::Boot &boot) {
    for (const std::string &name : order_) {
      // A driver whose image was not built is passed over without a log line, so the board boots
      // with whatever images exist.
      if (!FileExists(host::HostImages::ImagePath(name))) continue;
      // SMM drivers start inside SMM, as the SMM dispatcher would start them.
      bool smm = name.size() > 3 && name.compare(name.size() - 3, 3, "Smm") == 0;
      std::printf("   driver %s\n", name.c_str());
      // One driver is dispatched at a time, so its results, its time and the hub hook's step
      // follow it directly. If the driver resets the machine, the lines after the dispatch do not
      // run for it.
      one_.assign(1, name);
      timing_->DriverStarts();
      PrintResults(smm ? boot.Smm().DispatchSmmDrivers(one_) : boot.Images().Dispatch(one_));
      timing_->DriverEnded();
      tuning_hook_->AfterDriver(name);
    }
  }

  static void PrintResults(const std::vector<host::DispatchResult> &results) {
    for (const host::DispatchResult &r : results) {
      std::printf("     -> %s%s\n", StatusText(r.status).c_str(), r.unloaded ? " (unloaded)" : "");
      for (const std::string &l : r.leftovers) std::printf("     left installed: %s\n", l.c_str());
    }
  }

  // The input script plays once, from the first boot's setup stage on; a headless boot
  // runs until it is over and run_ms more.
  void StartInput() {
    host::VirtualClock &clock = machine_.Clock();
    uint64_t start = clock.NowNs();
    // Milliseconds to nanoseconds; the option's limit of 24 hours gives 8.64e13, far inside 64
    // bits. With a start at 5 s, run_ms 1000 and a 3 s script, the first played boot ends at 9 s;
    // a later boot gets only the 1 s after its own start.
    input_end_ns_ = start + options_.run_ms * 1000000ull;
    // Set only when a boot gets this far, so if a driver resets the first boot during dispatch,
    // the script still plays in the next one.
    if (script_played_) return;
    script_played_ = true;
    input_end_ns_ += script_.length_ns;
    host::InputTargets targets = console_->Targets();
    targets.screenshot = [this](const std::string &name) {
      // "menu" becomes "menu.png", and "menu.png" stays as it is.
      std::string file = name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0
                             ? name
                             : name + ".png";
      if (console_->Graphics().SavePng(file)) std::printf("   screenshot %s\n", file.c_str());
    };
    host::PlayInputScript(clock, script_, start, targets);
    // Sensor steps count from the same start as the script, so their times line up with its keys.
    if (tuning_ != nullptr) ScheduleSensorSteps(clock, start, *tuning_, options_.sensor_steps);
  }

  // The setup program's screen at the end of a headless run, before it stops.
  void SetupScreenshot() {
    if (options_.screenshot.empty()) return;
    // Records whether the save worked; Run writes the picture at the end when it did not.
    setup_shot_ = console_->Graphics().SavePng(options_.screenshot);
  }

  void ShowScreen(host::Boot &boot) {
    host::VirtualClock &clock = machine_.Clock();
    if (window_) {
      // A person at the window may take any time, so waiting must not end the boot.
      boot.Events().SetWaitLimit(UINT64_MAX);
      window_->Run(clock, *console_);
      return;
    }
    // Carries the clock to the planned end, so a setup stage that returned early does not cut the
    // headless run short.
    clock.AdvanceTo(input_end_ns_);
  }

  void PrintPostCodes(size_t from) {
    const auto &entries = board_->post_codes().Entries();
    // Without new codes nothing is printed, not even the heading.
    if (entries.size() <= from) return;
    std::printf("   POST codes:");
    for (size_t i = from; i < entries.size(); ++i) std::printf(" %02X", entries[i].value);
    std::printf("\n");
  }

  const Options &options_;
  // One machine for all boots. It is declared before the members built on it, which are destroyed
  // first; keep it above them.
  host::Machine machine_;
  // Points at the board that BuildStandardBoard returned; the session does not delete it. The same
  // goes for tuning_.
  host::StandardBoard *board_ = nullptr;
  std::unique_ptr<VarStoreSim> var_store_;
  // Must stay above window_, which is opened on this console's graphics and has to be destroyed
  // first.
  std::unique_ptr<host::ConsoleDevices> console_;
  std::unique_ptr<Window> window_;
  std::unique_ptr<PciFabricBoard> pci_;
  host::InputScript script_;
  std::vector<std::string> order_;
  std::vector<std::string> one_;
  std::unique_ptr<BootTiming> timing_;
  host::TuningDevices *tuning_ = nullptr;
  std::unique_ptr<TuningHubHook> tuning_hook_;  // one per boot
  uint64_t boot_ns_ = 0;  // the last boot that reached the end of its dispatch
  SetupStage setup_;
  bool setup_shot_ = false;  // the screenshot shows the setup program
  bool script_played_ = false;
  // In virtual clock time, not a duration; StartInput sets it anew for each boot that reaches the
  // setup stage.
  uint64_t input_end_ns_ = 0;
};

}  // namespace

// The defaults in brackets and the lists of presets and modes are plain text, so they must be
// changed by hand along with the code.
const char *HelpText() {
  return "usage: boardsim [options]\n"
         "\n"
         "Builds the simulated board, boots it with every driver image that exists (in\n"
         "dispatch order: variable services first, the setup program last, the CBS bridge\n"
         "that matches the processor), prints the boot log (drivers and their status,\n"
         "protocols installed, variables written, POST codes) and shows the screen: in a\n"
         "window when a display is there, otherwise headless. Non-volatile state (flash,\n"
         "CMOS, variables) is kept in a folder, so settings survive runs.\n"
         "\n"
         "  --headless           no window, even when a display is there\n"
         "  --keys FILE          input script played on the virtual clock (keys, mouse,\n"
         "                       'screenshot NAME' steps; see host/console/input_script.h)\n"
         "  --screenshot FILE    write the screen as PNG at the end\n"
         "  --run-ms N           headless: virtual milliseconds run after the script (1000)\n"
         "  --temperature MS:CHANNEL:CELSIUS  the EC's sensor CHANNEL (0 processor, 2 board)\n"
         "                       reads CELSIUS from MS virtual ms after the script's start\n"
         "  --state DIR          folder of the non-volatile state (boardsim-state)\n"
         "  --fresh              start from a new machine, ignoring the saved state\n"
         "  --cpu NAME           processor preset: raphael, phoenix, phoenix_mobile,\n"
         "                       granite_ridge, krackan_point (raphael)\n"
         "  --mode N             graphics mode at power-on: 0 1024x768, 1 1280x1024,\n"
         "                       2 1920x1080, 3 2560x1440, 4 3840x2160 (2)\n"
         "  --max-boots N        resets followed before giving up (4)\n"
         "  --images DIR         folder of the host driver images\n"
         "  --quiet              no firmware debug text\n"
         "  --boot-time          print the last boot's virtual time to the end of dispatch\n"
         "  --pci-short-of-mmio  a graphics card that needs a lower MMIO bottom (one reset)\n"
         "  --pci-bottom-fixed   the MMIO bottom token never takes effect\n"
         "  --help               this text\n"
         "\n"
         "On raphael and granite_ridge the X3D prompt runs; BOARDSIM_X3D_KEYS answers its\n"
         "message box (y, n), BOARDSIM_X3D_STACKED=1 makes the part an X3D one and\n"
         "BOARDSIM_X3D_REQUEST=0..3 leaves a mode request (tools/boardsim/x3d_board.h).\n";
}

// Applies each option as it is read, so after a failure *o may be partly changed and *error says
// why. A repeated option takes its last value, except --temperature, which adds a step each time.
// --help does not stop the parsing, so a bad option after it still fails.
bool ParseOptions(int argc, char **argv, Options *o, std::string *error) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](const char **out) {
      // Takes the next argument whatever it looks like: "--keys --quiet" reads a script named
      // "--quiet". Moving i on keeps the loop from treating the value as an option.
      if (i + 1 >= argc) {
        *error = a + " needs a value";
        return false;
      }
      *out = argv[++i];
      return true;
    };
    const char *v = nullptr;
    uint64_t n = 0;
    if (a == "--help" || a == "-h") o->help = true;
    else if (a == "--headless") o->headless = true;
    else if (a == "--fresh") o->fresh = true;
    else if (a == "--quiet") o->quiet = true;
    else if (a == "--boot-time") o->boot_time = true;
    else if (a == "--pci-short-of-mmio") o->pci_short_of_mmio = true;
    else if (a == "--pci-bottom-fixed") o->pci_bottom_fixed = true;
    else if (a == "--keys") { if (!value(&v)) return false; o->keys_file = v; }
    else if (a == "--screenshot") { if (!value(&v)) return false; o->screenshot = v; }
    else if (a == "--state") { if (!value(&v)) return false; o->state_dir = v; }
    else if (a == "--images") { if (!value(&v)) return false; o->image_dir = v; }
    else if (a == "--cpu") { if (!value(&v)) return false; o->cpu = v; }
    else if (a == "--temperature") {
      SensorStep step;
      if (!value(&v)) return false;
      if (!ParseSensorStep(v, &step)) {
        *error = a + ": bad value '" + v + "' (MS:CHANNEL:CELSIUS)";
        return false;
      }
      o->sensor_steps.push_back(step);
    }
    else if (a == "--mode" || a == "--max-boots" || a == "--run-ms") {
      if (!value(&v)) return false;
      // The upper limits are 15, 100 and 86,400,000 ms (24 hours), so the casts to 32 bits below
      // lose nothing. Zero boots is refused because the loop in Run would then never boot.
      uint64_t max = a == "--mode" ? 15 : a == "--max-boots" ? 100 : 24ull * 3600 * 1000;
      if (!ParseNumber(v, max, &n) || (a == "--max-boots" && n == 0)) {
        *error = a + ": bad value '" + v + "'";
        return false;
      }
      if (a == "--mode") o->mode = (uint32_t)n;
      else if (a == "--max-boots") o->max_boots = (uint32_t)n;
      else o->run_ms = n;
    } else {
      *error = "unknown option " + a;
      return false;
    }
  }
  return true;
}

std::vector<std::string> DispatchOrder(const std::string &cpu) {
  // The order matters, because drivers start one after another: the variable store comes first so
  // that the others find it.
  std::vector<std::string> order = {"VarStoreDxe", "VarStoreSmm", "TuningHubDxe",
                                    "PciHostBridgeDxe", "SetupCompanionDxe"};
  const CbsBridgeBuild *bridge = CbsBridgeFor(cpu);
  // Exactly one of the two kinds is added: krackan_point gets CbsBridgeStxKrk, raphael gets
  // X3dPromptDxe. An unknown name also gets the prompt; Session::Run rejects it before anything
  // boots.
  order.push_back(bridge ? bridge->image : "X3dPromptDxe");
  order.push_back("SetupGui");
  return order;
}

int Run(const Options &options) {
  // The folder is chosen in this order: the --images option, a FW_IMAGE_DIR already in the
  // environment, then the folder built into the program. It is set before the session starts,
  // ahead of the first image lookup.
  if (!options.image_dir.empty()) setenv("FW_IMAGE_DIR", options.image_dir.c_str(), 1);
  else if (!std::getenv("FW_IMAGE_DIR")) setenv("FW_IMAGE_DIR", BOARDSIM_IMAGE_DIR, 1);
  Session session(options);
  return session.Run();
}

}  // namespace boardsim
