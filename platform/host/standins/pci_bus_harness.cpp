#include "host/standins/pci_bus_harness.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "host/boot.h"
#include "host/protocols.h"
#include "uefi/acpi_resources.h"

namespace host::standins {

EFI_STATUS PciHarnessResult::StatusOf(const std::string &what) const {
  for (const PciHarnessCall &c : calls)
    if (c.what == what) return c.status;
  return EFI_NOT_STARTED;
}

namespace {

using PROTOCOL = EFI_PCI_HOST_BRIDGE_RESOURCE_ALLOCATION_PROTOCOL;
using DESCRIPTOR = EFI_ACPI_ADDRESS_SPACE_DESCRIPTOR;

constexpr size_t kNone = ~size_t(0);
constexpr uint64_t kIoWindowGranule = 0x1000;
constexpr uint64_t kMemWindowGranule = 0x100000;
constexpr PciBarKind kKinds[] = {PciBarKind::Io, PciBarKind::Mem32, PciBarKind::Mem32Prefetchable,
                                 PciBarKind::Mem64, PciBarKind::Mem64Prefetchable};

uint64_t AlignUp(uint64_t value, uint64_t align) {
  return align <= 1 ? value : (value + align - 1) & ~(align - 1);
}

struct Function;

struct BusNode {
  uint8_t number;
  std::vector<Function *> functions;
};

struct Function {
  uint8_t bus, device, function;
  bool bridge = false;
  std::vector<size_t> bars;  // indices into the result's bars
  BusNode *child = nullptr;
};

// A request inside a window: a BAR, or a bridge window with its own requests.
struct Item {
  uint64_t size = 0;
  uint64_t align = 1;
  uint64_t offset = 0;
  size_t bar = kNone;
  Function *bridge = nullptr;
  int window = -1;  // 0 I/O, 1 memory, 2 prefetchable
  std::vector<Item> children;
};

struct RootBridgeState {
  EFI_HANDLE handle;
  uint64_t attributes = 0;
  BusNode *root = nullptr;
  std::vector<Function *> functions;
  std::vector<std::vector<Item>> slots;  // per kind
  std::vector<size_t> submitted;         // kind index of each submitted descriptor
};

class Session {
 public:
  Session(Boot &boot, PciHarnessResult &result, uint64_t io_granularity)
      : boot_(boot), machine_(boot.GetMachine()), r_(result), io_granularity_(io_granularity) {}

  EFI_STATUS Call(const std::string &what, EFI_STATUS status) {
    r_.calls.push_back({what, status});
    return status;
  }

  uint32_t Read(uint8_t bus, uint8_t dev, uint8_t fn, uint16_t reg, unsigned width) {
    return machine_.PciConfigRead(uint32_t(bus) << 20 | uint32_t(dev) << 15 | uint32_t(fn) << 12 | reg,
                                  width);
  }
  void Write(uint8_t bus, uint8_t dev, uint8_t fn, uint16_t reg, unsigned width, uint32_t value) {
    machine_.PciConfigWrite(uint32_t(bus) << 20 | uint32_t(dev) << 15 | uint32_t(fn) << 12 | reg,
                            width, value);
  }

  void SizeBars(Function &f, EFI_HANDLE root_bridge) {
    size_t index = 0;
    for (uint16_t reg = 0x10; reg < 0x28; reg += 4) {
      uint32_t old = Read(f.bus, f.device, f.function, reg, 4);
      Write(f.bus, f.device, f.function, reg, 4, 0xFFFFFFFF);
      uint32_t probe = Read(f.bus, f.device, f.function, reg, 4);
      Write(f.bus, f.device, f.function, reg, 4, old);
      if (probe == 0) continue;
      PciHarnessBar bar{f.bus, f.device, f.function, index++, reg, PciBarKind::Mem32, 0};
      bar.root_bridge = root_bridge;
      if (probe & 1) {
        bar.kind = PciBarKind::Io;
        bar.size = (~(probe & ~3u) + 1) & 0xFFFF;
      } else {
        bool wide = ((probe >> 1) & 3) == 2;
        bool prefetchable = (probe & 8) != 0;
        uint64_t mask = probe & ~0xFu;
        if (wide) {
          uint32_t high_old = Read(f.bus, f.device, f.function, reg + 4, 4);
          Write(f.bus, f.device, f.function, reg + 4, 4, 0xFFFFFFFF);
          uint64_t high = Read(f.bus, f.device, f.function, reg + 4, 4);
          Write(f.bus, f.device, f.function, reg + 4, 4, high_old);
          mask |= high << 32;
          reg += 4;
        } else {
          mask |= 0xFFFFFFFF00000000ull;
        }
        bar.size = ~mask + 1;
        bar.kind = wide ? (prefetchable ? PciBarKind::Mem64Prefetchable : PciBarKind::Mem64)
                        : (prefetchable ? PciBarKind::Mem32Prefetchable : PciBarKind::Mem32);
      }
      f.bars.push_back(r_.bars.size());
      r_.bars.push_back(bar);
    }
  }

  BusNode *Scan(uint8_t number, uint8_t &last, uint8_t highest, RootBridgeState &rb) {
    buses_.push_back(std::make_unique<BusNode>(BusNode{number, {}}));
    BusNode *bus = buses_.back().get();
    for (uint8_t dev = 0; dev < 32; ++dev) {
      for (uint8_t fn = 0; fn < 8; ++fn) {
        if ((Read(number, dev, fn, 0, 2) & 0xFFFF) == 0xFFFF) {
          if (fn == 0) break;
          continue;
        }
        uint8_t header = static_cast<uint8_t>(Read(number, dev, fn, 0x0E, 1));
        functions_.push_back(std::make_unique<Function>(Function{number, dev, fn}));
        Function *f = functions_.back().get();
        bus->functions.push_back(f);
        rb.functions.push_back(f);
        if ((header & 0x7F) == 1 && last < highest) {
          f->bridge = true;
          uint8_t secondary = ++last;
          Write(number, dev, fn, 0x18, 4, 0xFF0000u | uint32_t(secondary) << 8 | number);
          f->child = Scan(secondary, last, highest, rb);
          Write(number, dev, fn, 0x18, 4, uint32_t(last) << 16 | uint32_t(secondary) << 8 | number);
        } else if ((header & 0x7F) == 0) {
          SizeBars(*f, rb.handle);
        }
        if (fn == 0 && (header & 0x80) == 0) break;
      }
    }
    return bus;
  }

  static uint64_t Layout(std::vector<Item> &items, uint64_t granule, uint64_t *align) {
    std::stable_sort(items.begin(), items.end(),
                     [](const Item &a, const Item &b) { return a.align > b.align; });
    uint64_t end = 0, most = granule;
    for (Item &i : items) {
      i.offset = AlignUp(end, i.align);
      end = i.offset + i.size;
      most = std::max(most, i.align);
    }
    *align = most;
    return items.empty() ? 0 : AlignUp(end, granule);
  }

  // Where a kind goes behind a bridge: 0 I/O, 1 memory, 2 prefetchable.
  static int BridgeWindow(PciBarKind kind) {
    if (kind == PciBarKind::Io) return 0;
    return IsPrefetchable(kind) ? 2 : 1;
  }

  // Requests of a bus by kind (root bridges' kinds), bridges folded into windows.
  void Collect(BusNode *bus, std::vector<std::vector<Item>> &out) {
    for (Function *f : bus->functions) {
      for (size_t b : f->bars) {
        const PciHarnessBar &bar = r_.bars[b];
        if (bar.dropped) continue;
        Item i;
        i.size = bar.size;
        i.align = bar.size;
        i.bar = b;
        out[size_t(bar.kind)].push_back(i);
      }
      if (!f->bridge) continue;
      std::vector<std::vector<Item>> inner(5);
      Collect(f->child, inner);
      std::vector<Item> windows[3];
      bool wide_prefetchable = !inner[size_t(PciBarKind::Mem64Prefetchable)].empty();
      for (PciBarKind k : kKinds)
        for (Item &i : inner[size_t(k)]) {
          // A 64-bit prefetchable window cannot hold what decodes 32 bits only: the
          // 32-bit prefetchable BARs go to the window below 4 GB then.
          int w = wide_prefetchable && k == PciBarKind::Mem32Prefetchable ? 1 : BridgeWindow(k);
          windows[w].push_back(std::move(i));
        }
      for (int w = 0; w < 3; ++w) {
        if (windows[w].empty()) continue;
        Item window;
        window.bridge = f;
        window.window = w;
        window.children = std::move(windows[w]);
        window.size = Layout(window.children, w == 0 ? kIoWindowGranule : kMemWindowGranule,
                             &window.align);
        PciBarKind kind = w == 0   ? PciBarKind::Io
                          : w == 1 ? PciBarKind::Mem32
                                   : (wide_prefetchable ? PciBarKind::Mem64Prefetchable
                                                        : PciBarKind::Mem32Prefetchable);
        out[size_t(kind)].push_back(std::move(window));
      }
    }
  }

  // The kind a request is submitted as, after the root bridge's allocation attributes.
  static PciBarKind SubmittedKind(PciBarKind kind, uint64_t attributes) {
    bool combine = (attributes & EFI_PCI_HOST_BRIDGE_COMBINE_MEM_PMEM) != 0;
    bool wide = (attributes & EFI_PCI_HOST_BRIDGE_MEM64_DECODE) != 0;
    if (kind == PciBarKind::Io) return kind;
    if (combine && IsPrefetchable(kind))
      kind = Is64Bit(kind) ? PciBarKind::Mem64 : PciBarKind::Mem32;
    if (!wide && Is64Bit(kind))
      kind = IsPrefetchable(kind) ? PciBarKind::Mem32Prefetchable : PciBarKind::Mem32;
    return kind;
  }

  std::vector<uint8_t> BuildRequests(RootBridgeState &rb) {
    std::vector<std::vector<Item>> raw(5);
    Collect(rb.root, raw);
    rb.slots.assign(5, {});
    for (PciBarKind k : kKinds)
      for (Item &i : raw[size_t(k)])
        rb.slots[size_t(SubmittedKind(k, rb.attributes))].push_back(std::move(i));
    std::vector<uint8_t> list;
    rb.submitted.clear();
    for (PciBarKind k : kKinds) {
      std::vector<Item> &items = rb.slots[size_t(k)];
      if (items.empty()) continue;
      uint64_t align = 1;
      uint64_t size = Layout(items, 1, &align);
      DESCRIPTOR d{};
      d.Desc = ACPI_QWORD_ADDRESS_SPACE_DESCRIPTOR;
      d.Len = ACPI_QWORD_ADDRESS_SPACE_DESCRIPTOR_LENGTH;
      d.ResType = k == PciBarKind::Io ? ACPI_ADDRESS_SPACE_TYPE_IO : ACPI_ADDRESS_SPACE_TYPE_MEM;
      d.SpecificFlag = IsPrefetchable(k) ? EFI_ACPI_MEMORY_RESOURCE_SPECIFIC_FLAG_CACHEABLE_PREFETCHABLE : 0;
      d.AddrSpaceGranularity = k == PciBarKind::Io ? io_granularity_ : (Is64Bit(k) ? 64 : 32);
      d.AddrRangeMax = align - 1;
      d.AddrLen = size;
      const uint8_t *p = reinterpret_cast<const uint8_t *>(&d);
      list.insert(list.end(), p, p + sizeof(d));
      rb.submitted.push_back(size_t(k));
    }
    list.push_back(ACPI_END_TAG_DESCRIPTOR);
    list.push_back(0);
    return list;
  }

  // The window descriptors of a proposal, in list order.
  std::vector<DESCRIPTOR> Proposal(PROTOCOL *hb, RootBridgeState &rb) {
    std::vector<DESCRIPTOR> out;
    VOID *list = nullptr;
    if (EFI_ERROR(Call("GetProposedResources", hb->GetProposedResources(hb, rb.handle, &list))))
      return out;
    const uint8_t *p = static_cast<const uint8_t *>(list);
    for (size_t n = 0; n < 64 && *p == ACPI_QWORD_ADDRESS_SPACE_DESCRIPTOR; ++n, p += sizeof(DESCRIPTOR)) {
      DESCRIPTOR d;
      std::memcpy(&d, p, sizeof(d));
      if (d.ResType != ACPI_ADDRESS_SPACE_TYPE_BUS) out.push_back(d);
    }
    boot_.BootServices()->FreePool(list);
    return out;
  }

  // Drops the largest BAR behind a request that was not satisfied. False: nothing left.
  bool DropLargest(RootBridgeState &rb, size_t kind) {
    size_t best = kNone;
    std::vector<const Item *> stack;
    for (const Item &i : rb.slots[kind]) stack.push_back(&i);
    while (!stack.empty()) {
      const Item *i = stack.back();
      stack.pop_back();
      if (i->bar != kNone && (best == kNone || r_.bars[i->bar].size > r_.bars[best].size)) best = i->bar;
      for (const Item &c : i->children) stack.push_back(&c);
    }
    if (best == kNone) return false;
    r_.bars[best].dropped = true;
    return true;
  }

  void Place(const Item &item, uint64_t base) {
    if (item.bar != kNone) {
      PciHarnessBar &bar = r_.bars[item.bar];
      bar.base = base;
      uint16_t reg = bar.reg;
      Write(bar.bus, bar.device, bar.function, reg, 4, static_cast<uint32_t>(base));
      if (Is64Bit(bar.kind)) Write(bar.bus, bar.device, bar.function, reg + 4, 4, uint32_t(base >> 32));
      uint32_t command = Read(bar.bus, bar.device, bar.function, 0x04, 2);
      command |= bar.kind == PciBarKind::Io ? 1 : 2;
      Write(bar.bus, bar.device, bar.function, 0x04, 2, command);
      return;
    }
    Function *f = item.bridge;
    uint64_t limit = base + item.size - 1;
    if (item.window == 0) {
      Write(f->bus, f->device, f->function, 0x1C, 2,
            uint32_t((base >> 8) & 0xF0) | uint32_t((limit >> 8) & 0xF0) << 8);
    } else if (item.window == 1) {
      Write(f->bus, f->device, f->function, 0x20, 4,
            uint32_t((base >> 16) & 0xFFF0) | uint32_t((limit >> 16) & 0xFFF0) << 16);
    } else {
      Write(f->bus, f->device, f->function, 0x24, 4,
            uint32_t((base >> 16) & 0xFFF0) | uint32_t((limit >> 16) & 0xFFF0) << 16);
      Write(f->bus, f->device, f->function, 0x28, 4, uint32_t(base >> 32));
      Write(f->bus, f->device, f->function, 0x2C, 4, uint32_t(limit >> 32));
    }
    Write(f->bus, f->device, f->function, 0x04, 2, 0x7);
    for (const Item &c : item.children) Place(c, base + c.offset);
  }

  EFI_STATUS RunHostBridge(PROTOCOL *hb, unsigned max_retries) {
    Call("NotifyPhase(0)", hb->NotifyPhase(hb, EfiPciHostBridgeBeginEnumeration));
    Call("NotifyPhase(1)", hb->NotifyPhase(hb, EfiPciHostBridgeBeginBusAllocation));
    std::vector<RootBridgeState> rbs;
    EFI_HANDLE handle = nullptr;
    while (Call("GetNextRootBridge", hb->GetNextRootBridge(hb, &handle)) == EFI_SUCCESS) {
      rbs.push_back(RootBridgeState{handle});
    }
    for (RootBridgeState &rb : rbs) {
      VOID *list = nullptr;
      if (EFI_ERROR(Call("StartBusEnumeration", hb->StartBusEnumeration(hb, rb.handle, &list))))
        return EFI_DEVICE_ERROR;
      DESCRIPTOR bus;
      std::memcpy(&bus, list, sizeof(bus));
      boot_.BootServices()->FreePool(list);
      uint8_t lowest = uint8_t(bus.AddrRangeMin);
      uint8_t highest = uint8_t(bus.AddrRangeMin + bus.AddrLen - 1);
      uint8_t last = lowest;
      rb.root = Scan(lowest, last, highest, rb);
      for (Function *f : rb.functions) {
        if (!f->bridge) continue;
        EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_PCI_ADDRESS a{0, f->function, f->device, f->bus, 0};
        Call("PreprocessController", hb->PreprocessController(hb, rb.handle, a, EfiPciBeforeChildBusEnumeration));
      }
      uint8_t buffer[sizeof(DESCRIPTOR) + 2];
      bus.AddrRangeMin = lowest;
      bus.AddrLen = uint64_t(last) - lowest + 1;
      bus.AddrRangeMax = last;
      std::memcpy(buffer, &bus, sizeof(bus));
      buffer[sizeof(bus)] = ACPI_END_TAG_DESCRIPTOR;
      buffer[sizeof(bus) + 1] = 0;
      Call("SetBusNumbers", hb->SetBusNumbers(hb, rb.handle, buffer));
    }
    Call("NotifyPhase(2)", hb->NotifyPhase(hb, EfiPciHostBridgeEndBusAllocation));
    Call("NotifyPhase(3)", hb->NotifyPhase(hb, EfiPciHostBridgeBeginResourceAllocation));
    for (RootBridgeState &rb : rbs) {
      Call("GetAllocAttributes", hb->GetAllocAttributes(hb, rb.handle, &rb.attributes));
      for (Function *f : rb.functions) {
        EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_PCI_ADDRESS a{0, f->function, f->device, f->bus, 0};
        Call("PreprocessController", hb->PreprocessController(hb, rb.handle, a, EfiPciBeforeResourceCollection));
      }
    }
    EFI_STATUS status = EFI_SUCCESS;
    for (unsigned round = 0;; ++round) {
      r_.submissions++;
      for (RootBridgeState &rb : rbs) {
        std::vector<uint8_t> list = BuildRequests(rb);
        Call("SubmitResources", hb->SubmitResources(hb, rb.handle, list.data()));
      }
      status = Call("NotifyPhase(4)", hb->NotifyPhase(hb, EfiPciHostBridgeAllocateResources));
      if (status != EFI_OUT_OF_RESOURCES) break;
      bool dropped = false;
      for (RootBridgeState &rb : rbs) {
        std::vector<DESCRIPTOR> proposal = Proposal(hb, rb);
        for (size_t i = 0; i < proposal.size() && i < rb.submitted.size(); ++i) {
          if (proposal[i].AddrTranslationOffset == EFI_RESOURCE_NOT_SATISFIED && round < max_retries)
            dropped = DropLargest(rb, rb.submitted[i]) || dropped;
        }
      }
      if (!dropped) break;
      Call("NotifyPhase(6)", hb->NotifyPhase(hb, EfiPciHostBridgeFreeResources));
    }
    for (RootBridgeState &rb : rbs) {
      std::vector<DESCRIPTOR> proposal = Proposal(hb, rb);
      for (size_t i = 0; i < proposal.size() && i < rb.submitted.size(); ++i) {
        const DESCRIPTOR &d = proposal[i];
        PciHarnessWindow w{rb.handle, kKinds[rb.submitted[i]], d.AddrLen, d.AddrRangeMax, d.AddrRangeMin,
                           d.AddrTranslationOffset == EFI_RESOURCE_SATISFIED};
        r_.windows.push_back(w);
        if (status != EFI_SUCCESS || !w.satisfied) continue;
        for (const Item &item : rb.slots[rb.submitted[i]]) Place(item, d.AddrRangeMin + item.offset);
      }
    }
    if (status != EFI_SUCCESS) return status;
    Call("NotifyPhase(5)", hb->NotifyPhase(hb, EfiPciHostBridgeSetResources));
    Call("NotifyPhase(7)", hb->NotifyPhase(hb, EfiPciHostBridgeEndResourceAllocation));
    Call("NotifyPhase(8)", hb->NotifyPhase(hb, EfiPciHostBridgeEndEnumeration));
    return EFI_SUCCESS;
  }

 private:
  Boot &boot_;
  Machine &machine_;
  PciHarnessResult &r_;
  uint64_t io_granularity_;
  std::vector<std::unique_ptr<BusNode>> buses_;
  std::vector<std::unique_ptr<Function>> functions_;
};

}  // namespace

PciBusHarness::PciBusHarness(Boot &boot) : boot_(boot) {}

PciHarnessResult PciBusHarness::Run() {
  PciHarnessResult result;
  Session session(boot_, result, io_granularity_);
  UINTN count = 0;
  EFI_HANDLE *handles = nullptr;
  EFI_STATUS status = boot_.Protocols().LocateHandleBuffer(
      ByProtocol, &gEfiPciHostBridgeResourceAllocationProtocolGuid, nullptr, &count, &handles);
  if (EFI_ERROR(status)) {
    result.status = status;
    return result;
  }
  for (UINTN i = 0; i < count; ++i) {
    auto *hb = static_cast<PROTOCOL *>(
        boot_.Protocols().Interface(handles[i], gEfiPciHostBridgeResourceAllocationProtocolGuid));
    EFI_STATUS s = session.RunHostBridge(hb, max_retries_);
    if (EFI_ERROR(s) && !EFI_ERROR(result.status) ) result.status = s;
  }
  boot_.BootServices()->FreePool(handles);
  return result;
}

}  // namespace host::standins
