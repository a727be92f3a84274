#pragma once

// A PNG decoded by cairo, for the tests that look at a rendered page.

#include <cairo.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

namespace qvchart::testing_support {

struct PngPixels {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> argb;  // cairo's ARGB32 words, row by row

  std::uint32_t at(int x, int y) const { return argb[static_cast<std::size_t>(y * width + x)]; }
};

// The pixels of `png`; nothing for bytes that are not a whole PNG.
inline std::optional<PngPixels> decodedPng(std::span<const unsigned char> png) {
  struct Reader {
    std::span<const unsigned char> bytes;
    std::size_t at = 0;
  } reader{png};
  const auto read = [](void* closure, unsigned char* data, unsigned int length) {
    auto* from = static_cast<Reader*>(closure);
    if (from->bytes.size() - from->at < length) {
      return CAIRO_STATUS_READ_ERROR;
    }
    std::memcpy(data, from->bytes.data() + from->at, length);
    from->at += length;
    return CAIRO_STATUS_SUCCESS;
  };
  cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(read, &reader);
  std::optional<PngPixels> pixels;
  if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
    cairo_surface_flush(surface);
    pixels.emplace();
    pixels->width = cairo_image_surface_get_width(surface);
    pixels->height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    pixels->argb.resize(static_cast<std::size_t>(pixels->width) *
                        static_cast<std::size_t>(pixels->height));
    for (int y = 0; y < pixels->height; ++y) {
      std::memcpy(&pixels->argb[static_cast<std::size_t>(y * pixels->width)], data + y * stride,
                  static_cast<std::size_t>(pixels->width) * 4);
    }
  }
  cairo_surface_destroy(surface);
  return pixels;
}

}  // namespace qvchart::testing_support
