#include "preview/ink_png.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <exception>

#include "base/fatal_error.h"

namespace qvchart::preview {

namespace {

void appendBytes(png_structp png, png_bytep data, std::size_t length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  try {
    out->insert(out->end(), data, data + length);
  } catch (const std::exception&) {
    png_error(png, "out of memory");
  }
}

void flushNothing(png_structp /*png*/) {}

// libpng picks each row's filter by trying them all. A row that repeats the
// one above comes out of the "up" filter as zeros, which that trial always
// picks (or "none" for a row of zeros, which it tries first): such rows are
// handed over with that one filter, and the trial is spared where a page is
// blank from row to row.
int repeatedRowFilter(const std::uint8_t* row, const std::uint8_t* above, std::size_t width) {
  if (std::memcmp(row, above, width) != 0) {
    return PNG_ALL_FILTERS;
  }
  // Written inverted, a row of zeros is one of full ink.
  for (std::size_t x = 0; x < width; ++x) {
    if (row[x] != 0xff) {
      return PNG_FILTER_UP;
    }
  }
  return PNG_FILTER_NONE;
}

// Kept apart from anything with a destructor: libpng leaves by longjmp.
bool writePng(png_structp png, png_infop info, std::vector<std::uint8_t>& out,
              const std::uint8_t* coverage, int width, int height, int stride) {
  if (setjmp(png_jmpbuf(png)) != 0) {
    return false;
  }
  png_set_write_fn(png, &out, appendBytes, flushNothing);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_color_16 white{};
  white.gray = 0xff;
  png_set_bKGD(png, info, &white);
  png_write_info(png, info);
  png_set_invert_mono(png);
  const auto rowBytes = static_cast<std::size_t>(width);
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = coverage + static_cast<std::ptrdiff_t>(y) * stride;
    int filter = y == 0 ? PNG_ALL_FILTERS : repeatedRowFilter(row, row - stride, rowBytes);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, filter);
    png_write_row(png, row);
  }
  png_write_end(png, info);
  return true;
}

}  // namespace

std::vector<std::uint8_t> inkPng(std::span<const std::uint8_t> coverage, int width, int height,
                                 int stride) {
  if (width <= 0 || height <= 0 || stride < width ||
      coverage.size() < static_cast<std::size_t>(stride) * static_cast<std::size_t>(height - 1) +
                            static_cast<std::size_t>(width)) {
    throw base::FatalError("PNG", "the image does not fit its bytes");
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png == nullptr ? nullptr : png_create_info_struct(png);
  std::vector<std::uint8_t> out;
  bool written =
      info != nullptr && writePng(png, info, out, coverage.data(), width, height, stride);
  png_destroy_write_struct(&png, &info);
  if (!written) {
    throw base::FatalError("PNG", "libpng could not write the image");
  }
  return out;
}

}  // namespace qvchart::preview
