#include "host/standins/hii_package_builder.h"

#include <lodepng.h>

#include <cstdlib>
#include <cstring>

namespace host {
namespace {

void Put16(std::vector<uint8_t> &out, uint16_t v) {
  out.push_back(v & 0xFF);
  out.push_back(v >> 8);
}

void Put32(std::vector<uint8_t> &out, uint32_t v) {
  for (int i = 0; i < 4; i++) {
    out.push_back((v >> (8 * i)) & 0xFF);
  }
}

void Header(std::vector<uint8_t> &out, uint32_t length, uint8_t type) {
  Put32(out, (length & 0xFFFFFF) | (uint32_t)type << 24);
}

void DataBlock(std::vector<uint8_t> &out, uint8_t type, const std::vector<uint8_t> &data) {
  out.push_back(type);
  Put32(out, (uint32_t)data.size());
  out.insert(out.end(), data.begin(), data.end());
}

}  // namespace

ImagePackageBuilder &ImagePackageBuilder::Png(const std::vector<uint8_t> &data) {
  DataBlock(blocks_, EFI_HII_IIBT_IMAGE_PNG, data);
  return *this;
}
ImagePackageBuilder &ImagePackageBuilder::Jpeg(const std::vector<uint8_t> &data) {
  DataBlock(blocks_, EFI_HII_IIBT_IMAGE_JPEG, data);
  return *this;
}
ImagePackageBuilder &ImagePackageBuilder::Duplicate(uint16_t image_id) {
  blocks_.push_back(EFI_HII_IIBT_DUPLICATE);
  Put16(blocks_, image_id);
  return *this;
}
ImagePackageBuilder &ImagePackageBuilder::Skip1(uint8_t count) {
  blocks_.push_back(EFI_HII_IIBT_SKIP1);
  blocks_.push_back(count);
  return *this;
}
ImagePackageBuilder &ImagePackageBuilder::Skip2(uint16_t count) {
  blocks_.push_back(EFI_HII_IIBT_SKIP2);
  Put16(blocks_, count);
  return *this;
}
ImagePackageBuilder &ImagePackageBuilder::Ext1(uint8_t type2,
                                               const std::vector<uint8_t> &payload) {
  blocks_.push_back(EFI_HII_IIBT_EXT1);
  blocks_.push_back(type2);
  blocks_.push_back((uint8_t)(3 + payload.size()));
  blocks_.insert(blocks_.end(), payload.begin(), payload.end());
  return *this;
}
ImagePackageBuilder &ImagePackageBuilder::Raw(const std::vector<uint8_t> &bytes) {
  blocks_.insert(blocks_.end(), bytes.begin(), bytes.end());
  return *this;
}
ImagePackageBuilder &ImagePackageBuilder::End() {
  blocks_.push_back(EFI_HII_IIBT_END);
  return *this;
}
std::vector<uint8_t> ImagePackageBuilder::Build() const {
  std::vector<uint8_t> out;
  Header(out, (uint32_t)(12 + blocks_.size()), EFI_HII_PACKAGE_IMAGES);
  Put32(out, 12);  // image info offset
  Put32(out, 0);   // no palette
  out.insert(out.end(), blocks_.begin(), blocks_.end());
  return out;
}

StringPackageBuilder &StringPackageBuilder::String(const std::u16string &text) {
  blocks_.push_back(EFI_HII_SIBT_STRING_UCS2);
  for (char16_t c : text) {
    Put16(blocks_, (uint16_t)c);
  }
  Put16(blocks_, 0);
  return *this;
}
StringPackageBuilder &StringPackageBuilder::Skip2(uint16_t count) {
  blocks_.push_back(EFI_HII_SIBT_SKIP2);
  Put16(blocks_, count);
  return *this;
}
StringPackageBuilder &StringPackageBuilder::Raw(const std::vector<uint8_t> &bytes) {
  blocks_.insert(blocks_.end(), bytes.begin(), bytes.end());
  return *this;
}
StringPackageBuilder &StringPackageBuilder::End() {
  blocks_.push_back(EFI_HII_SIBT_END);
  return *this;
}
std::vector<uint8_t> StringPackageBuilder::Build() const {
  uint32_t header_size = 46 + (uint32_t)language_.size() + 1;
  std::vector<uint8_t> out;
  Header(out, header_size + (uint32_t)blocks_.size(), EFI_HII_PACKAGE_STRINGS);
  Put32(out, header_size);
  Put32(out, header_size);  // string info offset
  for (int i = 0; i < 16; i++) {
    Put16(out, 0);  // language window
  }
  Put16(out, 1);  // language name string id
  out.insert(out.end(), language_.begin(), language_.end());
  out.push_back(0);
  out.insert(out.end(), blocks_.begin(), blocks_.end());
  return out;
}

std::vector<uint8_t> BuildPackageList(const std::vector<std::vector<uint8_t>> &packages) {
  std::vector<uint8_t> out(16, 0x5A);  // package list GUID
  Put32(out, 0);
  for (const auto &p : packages) {
    out.insert(out.end(), p.begin(), p.end());
  }
  Header(out, 4, EFI_HII_PACKAGE_END);
  uint32_t length = (uint32_t)out.size();
  std::memcpy(out.data() + 16, &length, 4);
  return out;
}

std::vector<uint8_t> RgbaPng(const std::vector<uint8_t> &rgba, uint32_t width, uint32_t height) {
  if (rgba.size() != (size_t)width * height * 4) {
    return {};
  }
  unsigned char *png = nullptr;
  size_t size = 0;
  if (lodepng_encode32(&png, &size, rgba.data(), width, height) != 0) {
    free(png);
    return {};
  }
  std::vector<uint8_t> out(png, png + size);
  free(png);
  return out;
}

std::vector<uint8_t> SolidPng(uint32_t width, uint32_t height, uint32_t argb) {
  std::vector<uint8_t> rgba((size_t)width * height * 4);
  for (size_t i = 0; i < (size_t)width * height; i++) {
    rgba[4 * i + 0] = (argb >> 16) & 0xFF;
    rgba[4 * i + 1] = (argb >> 8) & 0xFF;
    rgba[4 * i + 2] = argb & 0xFF;
    rgba[4 * i + 3] = argb >> 24;
  }
  return RgbaPng(rgba, width, height);
}

}  // namespace host
