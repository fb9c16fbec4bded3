#include "host/console/graphics_output.h"

#include <lodepng.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <utility>

#include "host/console/device_path_builder.h"

namespace host {

namespace {

constexpr UINTN kPixelBytes = sizeof(EFI_GRAPHICS_OUTPUT_BLT_PIXEL);

// a + b <= limit without wrapping.
bool FitsIn(UINTN a, UINTN b, UINTN limit) { return a <= limit && b <= limit - a; }

// Between the BGR order of Blt buffers and an RGB framebuffer: swap the first and third
// byte of Count pixels.
void SwapRedBlue(uint8_t *pixels, UINTN count) {
  for (UINTN i = 0; i < count; i++) std::swap(pixels[i * kPixelBytes], pixels[i * kPixelBytes + 2]);
}

}  // namespace

bool PixelImage::operator==(const PixelImage &other) const {
  return width == other.width && height == other.height &&
         pixels.size() == other.pixels.size() &&
         (pixels.empty() ||
          std::memcmp(pixels.data(), other.pixels.data(), pixels.size() * kPixelBytes) == 0);
}

GraphicsOutput::GraphicsOutput(GraphicsConfig config) : config_(std::move(config)) {
  if (config_.modes.empty()) {
    config_.modes.push_back({1024, 768});
  }
  for (const GraphicsMode &m : config_.modes) {
    EFI_GRAPHICS_OUTPUT_MODE_INFORMATION info{};
    info.Version = 0;
    info.HorizontalResolution = m.width;
    info.VerticalResolution = m.height;
    info.PixelFormat = config_.rgb_framebuffer ? PixelRedGreenBlueReserved8BitPerColor
                                               : PixelBlueGreenRedReserved8BitPerColor;
    info.PixelsPerScanLine = m.width + config_.scanline_padding;
    infos_.push_back(info);
    size_t bytes = size_t(info.PixelsPerScanLine) * m.height * kPixelBytes;
    if (bytes > frame_bytes_) {
      frame_bytes_ = bytes;
    }
  }
  host_frame_.assign(frame_bytes_, 0);
  instance_.protocol.QueryMode = QueryMode;
  instance_.protocol.SetMode = SetMode;
  instance_.protocol.Blt = Blt;
  instance_.protocol.Mode = &mode_;
  instance_.self = this;
  mode_.MaxMode = static_cast<UINT32>(infos_.size());
  mode_.SizeOfInfo = sizeof(EFI_GRAPHICS_OUTPUT_MODE_INFORMATION);
  uint32_t initial = config_.initial_mode < infos_.size() ? config_.initial_mode : 0;
  DoSetMode(initial);
  device_path_ = DevicePathBuilder()
                     .Acpi(0x0A03)
                     .Pci(config_.pci_device, config_.pci_function)
                     .AcpiAdr(0x80010100)  // the controller's first output
                     .Build();
}

GraphicsOutput::~GraphicsOutput() = default;

GraphicsOutput *GraphicsOutput::From(EFI_GRAPHICS_OUTPUT_PROTOCOL *This) {
  if (This == nullptr) {
    return nullptr;
  }
  return reinterpret_cast<Instance *>(This)->self;
}

uint8_t *GraphicsOutput::Frame() const {
  return reinterpret_cast<uint8_t *>(static_cast<uintptr_t>(mode_.FrameBufferBase));
}

uint32_t GraphicsOutput::Width() const { return mode_.Info->HorizontalResolution; }
uint32_t GraphicsOutput::Height() const { return mode_.Info->VerticalResolution; }

EFI_STATUS GraphicsOutput::Install(EFI_BOOT_SERVICES *bs, EFI_HANDLE *handle) {
  if (bs == nullptr || handle == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  EFI_PHYSICAL_ADDRESS pages = 0;
  EFI_STATUS status = bs->AllocatePages(AllocateAnyPages, EfiBootServicesData,
                                        EFI_SIZE_TO_PAGES(frame_bytes_), &pages);
  if (EFI_ERROR(status)) {
    return EFI_OUT_OF_RESOURCES;
  }
  std::memcpy(reinterpret_cast<void *>(static_cast<uintptr_t>(pages)), Frame(), frame_bytes_);
  bs_ = bs;
  boot_pages_ = pages;
  mode_.FrameBufferBase = pages;
  status = bs->InstallMultipleProtocolInterfaces(handle, &gEfiGraphicsOutputProtocolGuid,
                                                 &instance_.protocol, &gEfiDevicePathProtocolGuid,
                                                 device_path_.data(), nullptr);
  if (EFI_ERROR(status)) {
    Detach();
    bs->FreePages(pages, EFI_SIZE_TO_PAGES(frame_bytes_));
  }
  return status;
}

void GraphicsOutput::Detach() {
  if (bs_ == nullptr) {
    return;
  }
  std::memcpy(host_frame_.data(), Frame(), frame_bytes_);
  mode_.FrameBufferBase = reinterpret_cast<uintptr_t>(host_frame_.data());
  bs_ = nullptr;
  boot_pages_ = 0;
}

EFI_STATUS GraphicsOutput::DoSetMode(UINT32 mode_number) {
  if (mode_number >= infos_.size()) {
    return EFI_UNSUPPORTED;
  }
  mode_.Mode = mode_number;
  mode_.Info = &infos_[mode_number];
  if (bs_ == nullptr) {
    mode_.FrameBufferBase = reinterpret_cast<uintptr_t>(host_frame_.data());
  }
  mode_.FrameBufferSize =
      size_t(mode_.Info->PixelsPerScanLine) * mode_.Info->VerticalResolution * kPixelBytes;
  std::memset(Frame(), 0, mode_.FrameBufferSize);
  return EFI_SUCCESS;
}

EFI_GRAPHICS_OUTPUT_BLT_PIXEL GraphicsOutput::Pixel(uint32_t x, uint32_t y) const {
  EFI_GRAPHICS_OUTPUT_BLT_PIXEL p{};
  if (x < Width() && y < Height()) {
    std::memcpy(&p, Frame() + (size_t(y) * mode_.Info->PixelsPerScanLine + x) * kPixelBytes,
                kPixelBytes);
    if (config_.rgb_framebuffer) SwapRedBlue(reinterpret_cast<uint8_t *>(&p), 1);
  }
  return p;
}

PixelImage GraphicsOutput::Capture() const {
  PixelImage image;
  image.width = Width();
  image.height = Height();
  image.pixels.resize(size_t(image.width) * image.height);
  for (uint32_t y = 0; y < image.height; y++) {
    std::memcpy(&image.pixels[size_t(y) * image.width],
                Frame() + size_t(y) * mode_.Info->PixelsPerScanLine * kPixelBytes,
                size_t(image.width) * kPixelBytes);
    if (config_.rgb_framebuffer) {
      SwapRedBlue(reinterpret_cast<uint8_t *>(&image.pixels[size_t(y) * image.width]),
                  image.width);
    }
  }
  return image;
}

namespace {

// zlib at its fastest level for lodepng's deflate: screenshots of a test run are many, and
// lodepng's own deflate and filter choice take several times as long.
unsigned FastDeflate(unsigned char **out, size_t *out_size, const unsigned char *in, size_t in_size,
                     const LodePNGCompressSettings *) {
  uLongf size = compressBound(in_size);
  auto *buffer = static_cast<unsigned char *>(std::malloc(size));
  if (buffer == nullptr) return 83;  // lodepng's "memory allocation failed"
  if (compress2(buffer, &size, in, in_size, 1) != Z_OK) {
    std::free(buffer);
    return 111;  // lodepng's "custom zlib or inflate decompression failed"
  }
  *out = buffer;
  *out_size = size;
  return 0;
}

}  // namespace

std::vector<uint8_t> GraphicsOutput::EncodePng() const {
  PixelImage image = Capture();
  std::vector<uint8_t> rgba(image.pixels.size() * 4);
  // Through plain pointers: the unoptimised test build would call operator[] per byte.
  const EFI_GRAPHICS_OUTPUT_BLT_PIXEL *from = image.pixels.data();
  uint8_t *to = rgba.data();
  for (size_t i = 0, n = image.pixels.size(); i < n; i++, to += 4) {
    to[0] = from[i].Red;
    to[1] = from[i].Green;
    to[2] = from[i].Blue;
    to[3] = 0xFF;
  }
  unsigned char *out = nullptr;
  size_t out_size = 0;
  LodePNGState state;
  lodepng_state_init(&state);
  state.encoder.zlibsettings.custom_zlib = FastDeflate;
  state.encoder.filter_strategy = LFS_ZERO;
  state.encoder.auto_convert = 0;  // RGBA as it stands, without a colour analysis
  unsigned error = lodepng_encode(&out, &out_size, rgba.data(), image.width, image.height, &state);
  lodepng_state_cleanup(&state);
  std::vector<uint8_t> png;
  if (error == 0 && out != nullptr) {
    png.assign(out, out + out_size);
  }
  std::free(out);
  return png;
}

bool GraphicsOutput::SavePng(const std::string &path) const {
  std::vector<uint8_t> png = EncodePng();
  if (png.empty()) {
    return false;
  }
  return lodepng_save_file(png.data(), png.size(), path.c_str()) == 0;
}

bool GraphicsOutput::DecodePng(const std::vector<uint8_t> &png, PixelImage *image) {
  if (image == nullptr || png.empty()) {
    return false;
  }
  unsigned char *rgba = nullptr;
  unsigned w = 0, h = 0;
  unsigned error = lodepng_decode32(&rgba, &w, &h, png.data(), png.size());
  if (error != 0 || rgba == nullptr) {
    std::free(rgba);
    return false;
  }
  image->width = w;
  image->height = h;
  image->pixels.resize(size_t(w) * h);
  for (size_t i = 0; i < image->pixels.size(); i++) {
    image->pixels[i] = {rgba[i * 4 + 2], rgba[i * 4 + 1], rgba[i * 4 + 0], 0};
  }
  std::free(rgba);
  return true;
}

bool GraphicsOutput::LoadPng(const std::string &path, PixelImage *image) {
  unsigned char *bytes = nullptr;
  size_t size = 0;
  if (lodepng_load_file(&bytes, &size, path.c_str()) != 0) {
    std::free(bytes);
    return false;
  }
  std::vector<uint8_t> png(bytes, bytes + size);
  std::free(bytes);
  return DecodePng(png, image);
}

// ---------------------------------------------------------------------------------------
// Protocol functions
// ---------------------------------------------------------------------------------------
EFI_STATUS EFIAPI GraphicsOutput::QueryMode(EFI_GRAPHICS_OUTPUT_PROTOCOL *This,
                                            UINT32 ModeNumber, UINTN *SizeOfInfo,
                                            EFI_GRAPHICS_OUTPUT_MODE_INFORMATION **Info) {
  GraphicsOutput *self = From(This);
  if (self == nullptr || SizeOfInfo == nullptr || Info == nullptr ||
      ModeNumber >= self->infos_.size()) {
    return EFI_INVALID_PARAMETER;
  }
  const EFI_GRAPHICS_OUTPUT_MODE_INFORMATION &info = self->infos_[ModeNumber];
  // The caller frees Info: from pool when a boot holds the device. Without one (unit
  // tests) it points at the device's own copy.
  if (self->bs_ != nullptr) {
    void *buffer = nullptr;
    if (EFI_ERROR(self->bs_->AllocatePool(EfiBootServicesData, sizeof(info), &buffer))) {
      return EFI_OUT_OF_RESOURCES;
    }
    std::memcpy(buffer, &info, sizeof(info));
    *Info = static_cast<EFI_GRAPHICS_OUTPUT_MODE_INFORMATION *>(buffer);
  } else {
    *Info = &self->infos_[ModeNumber];
  }
  *SizeOfInfo = sizeof(info);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI GraphicsOutput::SetMode(EFI_GRAPHICS_OUTPUT_PROTOCOL *This,
                                          UINT32 ModeNumber) {
  GraphicsOutput *self = From(This);
  if (self == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  return self->DoSetMode(ModeNumber);
}

EFI_STATUS EFIAPI GraphicsOutput::Blt(EFI_GRAPHICS_OUTPUT_PROTOCOL *This,
                                      EFI_GRAPHICS_OUTPUT_BLT_PIXEL *BltBuffer,
                                      EFI_GRAPHICS_OUTPUT_BLT_OPERATION BltOperation,
                                      UINTN SourceX, UINTN SourceY, UINTN DestinationX,
                                      UINTN DestinationY, UINTN Width, UINTN Height,
                                      UINTN Delta) {
  GraphicsOutput *self = From(This);
  if (self == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  self->blt_count_++;
  return self->DoBlt(BltBuffer, BltOperation, SourceX, SourceY, DestinationX, DestinationY,
                     Width, Height, Delta);
}

EFI_STATUS GraphicsOutput::DoBlt(EFI_GRAPHICS_OUTPUT_BLT_PIXEL *buffer,
                                 EFI_GRAPHICS_OUTPUT_BLT_OPERATION op, UINTN sx, UINTN sy,
                                 UINTN dx, UINTN dy, UINTN w, UINTN h, UINTN delta) {
  if (op >= EfiGraphicsOutputBltOperationMax || w == 0 || h == 0) {
    return EFI_INVALID_PARAMETER;
  }
  if (buffer == nullptr && op != EfiBltVideoToVideo) {
    return EFI_INVALID_PARAMETER;
  }
  const UINTN screen_w = Width();
  const UINTN screen_h = Height();
  const UINTN stride = UINTN(mode_.Info->PixelsPerScanLine) * kPixelBytes;
  // The screen-side rectangles must lie inside the current mode.
  bool source_on_screen = op == EfiBltVideoToBltBuffer || op == EfiBltVideoToVideo;
  bool dest_on_screen = op != EfiBltVideoToBltBuffer;
  if (source_on_screen && (!FitsIn(sx, w, screen_w) || !FitsIn(sy, h, screen_h))) {
    return EFI_INVALID_PARAMETER;
  }
  if (dest_on_screen && (!FitsIn(dx, w, screen_w) || !FitsIn(dy, h, screen_h))) {
    return EFI_INVALID_PARAMETER;
  }
  if (delta == 0) {
    delta = w * kPixelBytes;
  }
  if (blt_fails_) {
    return EFI_DEVICE_ERROR;
  }
  uint8_t *frame = Frame();
  uint8_t *buf = reinterpret_cast<uint8_t *>(buffer);
  const UINTN row_bytes = w * kPixelBytes;
  switch (op) {
    case EfiBltVideoFill: {
      EFI_GRAPHICS_OUTPUT_BLT_PIXEL fill = *buffer;
      if (config_.rgb_framebuffer) SwapRedBlue(reinterpret_cast<uint8_t *>(&fill), 1);
      for (UINTN y = 0; y < h; y++) {
        uint8_t *row = frame + (dy + y) * stride + dx * kPixelBytes;
        for (UINTN x = 0; x < w; x++) {
          std::memcpy(row + x * kPixelBytes, &fill, kPixelBytes);
        }
      }
      break;
    }
    case EfiBltVideoToBltBuffer:
      for (UINTN y = 0; y < h; y++) {
        std::memcpy(buf + (dy + y) * delta + dx * kPixelBytes,
                    frame + (sy + y) * stride + sx * kPixelBytes, row_bytes);
        if (config_.rgb_framebuffer) SwapRedBlue(buf + (dy + y) * delta + dx * kPixelBytes, w);
      }
      break;
    case EfiBltBufferToVideo:
      for (UINTN y = 0; y < h; y++) {
        std::memcpy(frame + (dy + y) * stride + dx * kPixelBytes,
                    buf + (sy + y) * delta + sx * kPixelBytes, row_bytes);
        if (config_.rgb_framebuffer) SwapRedBlue(frame + (dy + y) * stride + dx * kPixelBytes, w);
      }
      break;
    case EfiBltVideoToVideo:
      // Overlapping rectangles: copy rows bottom-up when moving down, memmove within a row.
      if (dy > sy) {
        for (UINTN y = h; y-- > 0;) {
          std::memmove(frame + (dy + y) * stride + dx * kPixelBytes,
                       frame + (sy + y) * stride + sx * kPixelBytes, row_bytes);
        }
      } else {
        for (UINTN y = 0; y < h; y++) {
          std::memmove(frame + (dy + y) * stride + dx * kPixelBytes,
                       frame + (sy + y) * stride + sx * kPixelBytes, row_bytes);
        }
      }
      break;
    default:
      return EFI_INVALID_PARAMETER;
  }
  return EFI_SUCCESS;
}

}  // namespace host
