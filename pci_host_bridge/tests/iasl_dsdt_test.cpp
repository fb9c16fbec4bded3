// A board DSDT compiled by iasl from its ASL source, patched at ReadyToBoot, and judged by
// ACPICA's acpiexec: each root bridge's _CRS gives exactly the windows of its record, and
// the names of child devices keep their own values.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "acpi_names.h"
#include "aml_table.h"
#include "host/events.h"
#include "host/standins/acpi_tables.h"
#include "pci_hb_fixture.h"

namespace pci_hb_test {
namespace {

std::string Shell(const std::string &command) {
  std::string out;
  FILE *p = popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  pclose(p);
  return out;
}

struct Window {
  uint64_t min = 0, max = 0, length = 0;
};

// The bytes of the buffer acpiexec printed after evaluating path.
std::vector<uint8_t> BufferOf(const std::string &out, const std::string &path) {
  std::vector<uint8_t> bytes;
  size_t at = out.find("Evaluation of " + path + " returned");
  if (at == std::string::npos) return bytes;
  at = out.find("[Buffer]", at);
  if (at == std::string::npos) return bytes;
  at = out.find('\n', at) + 1;
  while (at < out.size()) {
    size_t end = out.find('\n', at);
    std::string line = out.substr(at, end - at);
    size_t colon = line.find(": ");
    if (colon == std::string::npos || colon > 12) break;
    std::string hex = line.substr(colon + 2, line.find("//") - colon - 2);
    for (size_t i = 0; i + 1 < hex.size(); i += 3)
      if (std::isxdigit(static_cast<unsigned char>(hex[i])))
        bytes.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    at = end + 1;
  }
  return bytes;
}

uint64_t Little(const std::vector<uint8_t> &b, size_t at, size_t width) {
  uint64_t v = 0;
  for (size_t i = 0; i < width && at + i < b.size(); ++i) v |= uint64_t(b[at + i]) << (8 * i);
  return v;
}

// The address descriptors of a resource template, by resource type (0 memory, 1 I/O, 2 bus).
std::vector<std::pair<int, Window>> Descriptors(const std::vector<uint8_t> &b) {
  std::vector<std::pair<int, Window>> out;
  for (size_t at = 0; at + 3 <= b.size() && b[at] != 0x79;) {
    uint8_t tag = b[at];
    size_t length = Little(b, at + 1, 2);
    size_t width = tag == 0x88 ? 2 : tag == 0x87 ? 4 : tag == 0x8A ? 8 : 0;
    if (width == 0) break;
    size_t fields = at + 6;
    Window w{Little(b, fields + width, width), Little(b, fields + 2 * width, width),
             Little(b, fields + 4 * width, width)};
    out.push_back({b[at + 3], w});
    at += 3 + length;
  }
  return out;
}

uint64_t IntegerOf(const std::string &out, const std::string &path) {
  size_t at = out.find("Evaluation of " + path + " returned");
  if (at == std::string::npos) return ~0ull;
  at = out.find("[Integer] = ", at);
  if (at == std::string::npos) return ~0ull;
  return std::stoull(out.substr(at + 12, 16), nullptr, 16);
}

class IaslDsdtTest : public PciHbTest {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/pci-hb-dsdt-XXXXXX";
    dir_ = mkdtemp(tmpl);
    ASSERT_FALSE(Shell("command -v iasl acpiexec").empty())
        << "iasl and acpiexec (acpica-tools) are needed";
  }

  void TearDown() override {
    if (!dir_.empty()) Shell("rm -rf '" + dir_ + "'");
  }

  std::vector<uint8_t> Compile(const std::string &source = PCI_HB_TEST_FIXTURES
                               "/board_dsdt.asl") {
    std::string log = Shell("iasl -p " + dir_ + "/board " + source + " 2>&1");
    std::ifstream in(dir_ + "/board.aml", std::ios::binary);
    std::vector<uint8_t> aml((std::istreambuf_iterator<char>(in)), {});
    EXPECT_FALSE(aml.empty()) << log;
    return aml;
  }

  std::string Evaluate(const EFI_ACPI_SDT_HEADER *table, const std::vector<std::string> &paths) {
    std::string file = dir_ + "/patched.aml";
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char *>(table), table->Length);
    std::string commands;
    for (const std::string &p : paths) commands += "evaluate " + p + "; ";
    return Shell("acpiexec -b \"" + commands + "\" " + file + " 2>&1");
  }

  void SetWindow(PCI_HB_APERTURE &w, UINT64 base, UINT64 length) {
    w.Base = base;
    w.Length = length;
    w.Limit = base + length - 1;
    w.State = PCI_HB_APERTURE_ALLOCATED;
  }

  std::string dir_;
  host::standins::AcpiTables acpi_{boot_};
};

TEST_F(IaslDsdtTest, EveryRootBridgesCrsIsItsRecordAndChildDevicesKeepTheirNames) {
  std::vector<uint8_t> aml = Compile();
  ASSERT_FALSE(aml.empty());
  uint32_t hb = table_.AddHostBridge(PCI_HB_ALLOC_MEM64_DECODE);
  table_.AddRootBridge(hb, 0, 0x00, "PCI0");
  table_.AddRootBridge(hb, 0, 0x40, "PCI1");
  table_.AddRootBridge(hb, 0, 0x80, "PCI2");
  ASSERT_EQ(acpi_.InstallTableProtocol(), EFI_SUCCESS);
  ASSERT_EQ(acpi_.InstallSdtProtocol(), EFI_SUCCESS);
  ASSERT_EQ(acpi_.Add(host::standins::AcpiFadt(6)), EFI_SUCCESS);
  ASSERT_EQ(acpi_.Add(aml), EFI_SUCCESS);
  ASSERT_EQ(Start(), EFI_SUCCESS);
  const uint64_t io[] = {0x2000, 0x6000, 0xA000};
  const uint64_t below[] = {0xC0000000, 0xD0000000, 0xF0000000};
  for (size_t i = 0; i < 3; ++i) {
    PCI_HB_ROOT_BRIDGE *rb = RootBridge(0, i);
    SetWindow(rb->IoWindow, io[i], 0x1000);
    SetWindow(rb->MmioBelow4G, below[i], 0x2000000);
    SetWindow(rb->MmioAbove4G, 0x1000000000ull * (i + 1), 0x40000000);
  }
  boot_.Events().SignalGroup(gEfiEventReadyToBootGuid);
  EFI_ACPI_SDT_HEADER *dsdt = acpi_.Find(EFI_ACPI_DSDT_SIGNATURE);
  ASSERT_NE(dsdt, nullptr);
  EXPECT_GT(dsdt->Length, aml.size()) << "the placeholders grew";
  EXPECT_EQ(host::standins::AcpiByteSum(dsdt), 0);

  std::vector<std::string> paths = {"\\PEBS", "\\_SB.PCI0.GPP0.MBB", "\\_SB.PCI0.GPP0._UID",
                                    "\\_SB.PCI0.GPP0.DEV0.MBL", "\\_SB.PCI2._UID"};
  const char *names[] = {"PCI0", "PCI1", "PCI2"};
  for (const char *n : names) paths.push_back(std::string("\\_SB.") + n + "._CRS");
  std::string out = Evaluate(dsdt, paths);
  EXPECT_EQ(out.find("Error"), std::string::npos) << out;
  EXPECT_EQ(IntegerOf(out, "\\PEBS"), pci_host_bridge::PCI_HB_DSDT_ECAM_BASE) << out;
  EXPECT_EQ(IntegerOf(out, "\\_SB.PCI0.GPP0.MBB"), 0x12345678u);
  EXPECT_EQ(IntegerOf(out, "\\_SB.PCI0.GPP0._UID"), 0x55u);
  EXPECT_EQ(IntegerOf(out, "\\_SB.PCI0.GPP0.DEV0.MBL"), 0xABCDu);
  EXPECT_EQ(IntegerOf(out, "\\_SB.PCI2._UID"), 2u);
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(names[i]);
    const PCI_HB_ROOT_BRIDGE *rb = RootBridge(0, i);
    auto descriptors = Descriptors(BufferOf(out, std::string("\\_SB.") + names[i] + "._CRS"));
    ASSERT_EQ(descriptors.size(), 4u) << out;
    const Window &bus = descriptors[0].second;
    const Window &ios = descriptors[1].second;
    const Window &mem32 = descriptors[2].second;
    const Window &mem64 = descriptors[3].second;
    EXPECT_EQ(descriptors[0].first, 2);
    EXPECT_EQ(bus.min, rb->BusRange.Base);
    EXPECT_EQ(bus.length, rb->BusRange.Length);
    EXPECT_EQ(ios.min, rb->IoWindow.Base);
    EXPECT_EQ(ios.length, rb->IoWindow.Length);
    EXPECT_EQ(ios.max, rb->IoWindow.Limit);
    EXPECT_EQ(mem32.min, rb->MmioBelow4G.Base);
    EXPECT_EQ(mem32.length, rb->MmioBelow4G.Length);
    EXPECT_EQ(mem32.max, rb->MmioBelow4G.Limit);
    EXPECT_EQ(mem64.min, rb->MmioAbove4G.Base);
    EXPECT_EQ(mem64.max, rb->MmioAbove4G.Limit);
    EXPECT_EQ(mem64.length, rb->MmioAbove4G.Length);
    EXPECT_NE(rb->MmioBelow4G.Length, 0u);
  }
}

TEST_F(IaslDsdtTest, AGrowingIntegerWidensThePackageLengthsAroundIt) {
  // The device's body is just under 64 bytes: its one-byte package length must become two,
  // and so must the scope's, while the names after the patched one stay readable.
  std::string source = dir_ + "/small.asl";
  std::ofstream(source) << "DefinitionBlock (\"\", \"DSDT\", 2, \"BOARD\", \"SMALL\", 1) {\n"
                           "  Scope (\\_SB) {\n"
                           "    Device (PCI0) {\n"
                           "      Name (MBB, Zero)\n"
                           "      Name (MBL, Ones)\n"
                           "      Name (AAAA, 0x11) Name (BBBB, 0x22) Name (CCCC, 0x33)\n"
                           "      Name (DDDD, 0x44) Name (EEEE, 0x55) Name (FFFF, 0x66)\n"
                           "    }\n"
                           "  }\n"
                           "  Name (TAIL, 0x77)\n"
                           "}\n";
  std::vector<uint8_t> aml = Compile(source);
  ASSERT_FALSE(aml.empty());
  std::vector<uint8_t> buffer = aml;
  buffer.resize(aml.size() + 64);
  pci_host_bridge::PCI_HB_AML_TABLE table = {buffer.data(), aml.size(), buffer.size()};
  ASSERT_EQ(pci_host_bridge::PatchAmlName(&table, "PCI0", "MBB", 0xFE000000u), EFI_SUCCESS);
  ASSERT_EQ(pci_host_bridge::PatchAmlName(&table, "PCI0", "MBL", 0x123456789ull), EFI_SUCCESS);
  ASSERT_EQ(pci_host_bridge::PatchAmlName(&table, nullptr, "TAIL", 0x1234), EFI_SUCCESS);
  EXPECT_EQ(pci_host_bridge::PatchAmlName(&table, "PCI0", "TAIL", 1), EFI_NOT_FOUND);
  EXPECT_GT(table.Length, aml.size() + 4 + 8);
  auto *header = reinterpret_cast<EFI_ACPI_SDT_HEADER *>(buffer.data());
  EXPECT_EQ(header->Length, table.Length);
  header->Checksum = 0;
  header->Checksum = static_cast<uint8_t>(0u - host::standins::AcpiByteSum(header));
  // Too little room: nothing changes.
  pci_host_bridge::PCI_HB_AML_TABLE tight = {aml.data(), aml.size(), aml.size()};
  EXPECT_EQ(pci_host_bridge::PatchAmlName(&tight, "PCI0", "MBB", 0xFE000000u),
            EFI_BUFFER_TOO_SMALL);

  std::string out = Evaluate(header, {"\\_SB.PCI0.MBB", "\\_SB.PCI0.MBL", "\\_SB.PCI0.FFFF",
                                      "\\_SB.PCI0.AAAA", "\\TAIL"});
  EXPECT_EQ(out.find("Error"), std::string::npos) << out;
  EXPECT_EQ(IntegerOf(out, "\\_SB.PCI0.MBB"), 0xFE000000u) << out;
  EXPECT_EQ(IntegerOf(out, "\\_SB.PCI0.MBL"), 0x123456789ull);
  EXPECT_EQ(IntegerOf(out, "\\_SB.PCI0.AAAA"), 0x11u);
  EXPECT_EQ(IntegerOf(out, "\\_SB.PCI0.FFFF"), 0x66u);
  EXPECT_EQ(IntegerOf(out, "\\TAIL"), 0x1234u);
}

}  // namespace
}  // namespace pci_hb_test
