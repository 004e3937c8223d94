/*
 * Decodes a PNG held in a string by giving libpng a read callback over a MemoryInput, which tracks
 * how far the data has been consumed. An error raised by libpng or by the callback jumps back into
 * png_decode, which frees the libpng structures and returns false; png_read_back stores that
 * result in ok.
 */
#include "common/PngReadBack.h"

#include <png.h>

#include <cstring>

namespace testutil {

namespace {

struct MemoryInput {
  const std::string* data;
  size_t pos;
};

void read_from_memory(png_structp png, png_bytep out, png_size_t length) {
  MemoryInput* in = static_cast<MemoryInput*>(png_get_io_ptr(png));
  // Since pos never passes the size, the subtraction cannot wrap; png_error does not return.
  if (length > in->data->size() - in->pos)
    png_error(png, "read past the end of the data");
  memcpy(out, in->data->data() + in->pos, length);
  in->pos += length;
}

// Only plain locals between setjmp and the calls that may longjmp to it.
bool png_decode(const std::string& bytes, PngPicture& picture) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr)
    return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  MemoryInput in{&bytes, 0};
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &in, read_from_memory);
  png_read_info(png, info);
  png_uint_32 width, height;
  png_get_IHDR(png, info, &width, &height, &picture.bitDepth, &picture.colorType,
               &picture.interlace, nullptr, nullptr);
  picture.width = width;
  picture.height = height;
  size_t rowBytes = png_get_rowbytes(png, info);
  // The rows belong to the caller's picture, so a jump out of the loop does not leak them.
  picture.rows.resize(height);
  for (auto& row : picture.rows) {
    row.resize(rowBytes);
    png_read_row(png, row.data(), nullptr);
  }
  // Reads on through the closing chunks, so a file cut off after its pixels is refused.
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

}  // namespace

// Takes one sample per pixel; the 16-bit bytes 0x12 0x34 give 0x1234.
std::vector<int> PngPicture::samples() const {
  std::vector<int> values;
  for (const auto& row : rows)
    for (unsigned x = 0; x < width; x++)
      values.push_back(bitDepth == 16 ? (row[2 * x] << 8) | row[2 * x + 1] : row[x]);
  return values;
}

PngPicture png_read_back(const std::string& bytes) {
  PngPicture picture;
  picture.ok = png_decode(bytes, picture);
  return picture;
}

}  // namespace testutil
