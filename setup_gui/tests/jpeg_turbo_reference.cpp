/*
 * Makes a synthetic RGB picture, compresses it in memory, and decodes JPEG files to four bytes a
 * pixel, one row per library call. Both functions follow libjpeg's call order: error manager,
 * create, source or destination, parameters, start, rows, finish, destroy. A fatal library error
 * exits the process through jpeg_std_error's default handler, so no failure reaches the caller.
 */
#include "jpeg_turbo_reference.h"

#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

namespace setup_gui_test {

std::vector<uint8_t> MakeReferenceJpeg(int w, int h, bool subsampled) {
  std::vector<uint8_t> rgb((size_t)w * h * 3);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      uint8_t *p = &rgb[((size_t)y * w + x) * 3];
      p[0] = (uint8_t)(x * 255 / w + ((x * y) >> 7));
      p[1] = (uint8_t)(y * 255 / h + ((x ^ y) & 31));
      p[2] = (uint8_t)(((x / 7) * (y / 5)) & 0xFF);
    }
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char *out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = (JDIMENSION)w;
  c.image_height = (JDIMENSION)h;
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 90, TRUE);
  // Has to follow jpeg_set_defaults, which sets the luma factors to 2 itself and would undo an
  // earlier choice.
  c.comp_info[0].h_samp_factor = c.comp_info[0].v_samp_factor = subsampled ? 2 : 1;
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = &rgb[(size_t)c.next_scanline * w * 3];
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  std::vector<uint8_t> file(out, out + size);
  // The library allocated this buffer because out was null, and leaves freeing it to the caller.
  free(out);
  jpeg_destroy_compress(&c);
  return file;
}

void DecodeWithLibjpegTurbo(const std::vector<uint8_t> &file, std::vector<uint8_t> *out) {
  jpeg_decompress_struct d;
  jpeg_error_mgr err;
  d.err = jpeg_std_error(&err);
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, file.data(), (unsigned long)file.size());
  jpeg_read_header(&d, TRUE);
  // Goes between the header read, which picks a default colour space, and the start.
  d.out_color_space = JCS_EXT_BGRX;
  jpeg_start_decompress(&d);
  out->resize((size_t)d.output_width * d.output_height * 4);
  while (d.output_scanline < d.output_height) {
    JSAMPROW row = &(*out)[(size_t)d.output_scanline * d.output_width * 4];
    jpeg_read_scanlines(&d, &row, 1);
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
}

}  // namespace setup_gui_test
