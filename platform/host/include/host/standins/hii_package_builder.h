// Builds HII package lists in memory for the stand-ins and tests: image packages (PNG,
// JPEG, DUPLICATE, SKIP and extension blocks, or raw bytes) and string packages of one
// language (UCS-2 strings and SKIP2 blocks). The result is the list as a plug-in's
// EFI_HII_PACKAGE_LIST_PROTOCOL interface would carry it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "uefi/hii.h"

namespace host {

class ImagePackageBuilder {
 public:
  ImagePackageBuilder &Png(const std::vector<uint8_t> &data);
  ImagePackageBuilder &Jpeg(const std::vector<uint8_t> &data);
  ImagePackageBuilder &Duplicate(uint16_t image_id);
  ImagePackageBuilder &Skip1(uint8_t count);
  ImagePackageBuilder &Skip2(uint16_t count);
  ImagePackageBuilder &Ext1(uint8_t type2, const std::vector<uint8_t> &payload);
  ImagePackageBuilder &Raw(const std::vector<uint8_t> &bytes);  // any bytes, damaged or not
  ImagePackageBuilder &End();
  // The package: 12-byte image package header, then the blocks.
  std::vector<uint8_t> Build() const;

 private:
  std::vector<uint8_t> blocks_;
};

class StringPackageBuilder {
 public:
  explicit StringPackageBuilder(std::string language) : language_(std::move(language)) {}
  StringPackageBuilder &String(const std::u16string &text);
  StringPackageBuilder &Skip2(uint16_t count);
  StringPackageBuilder &Raw(const std::vector<uint8_t> &bytes);
  StringPackageBuilder &End();
  std::vector<uint8_t> Build() const;

 private:
  std::string language_;
  std::vector<uint8_t> blocks_;
};

// 20-byte list header, the packages, an END package; PackageLength covers it all.
std::vector<uint8_t> BuildPackageList(const std::vector<std::vector<uint8_t>> &packages);

// A width x height PNG of the RGBA pixels (row-major, 4 bytes each); empty when the sizes
// do not match or the encoder fails.
std::vector<uint8_t> RgbaPng(const std::vector<uint8_t> &rgba, uint32_t width, uint32_t height);
// A width x height PNG of one colour (0xAARRGGBB), for image blocks.
std::vector<uint8_t> SolidPng(uint32_t width, uint32_t height, uint32_t argb);

}  // namespace host
