#include "preview/ink_png.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "base/fatal_error.h"

namespace qvchart::preview {
namespace {

struct Coverage {
  int width = 0;
  int height = 0;
  int stride = 0;
  std::vector<std::uint8_t> bytes;

  Coverage(int w, int h)
      : width(w), height(h), stride(cairo_format_stride_for_width(CAIRO_FORMAT_A8, w)) {
    bytes.assign(static_cast<std::size_t>(stride * h), 0);
  }
  std::uint8_t* row(int y) { return bytes.data() + y * stride; }
};

cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(closure);
  out->insert(out->end(), data, data + length);
  return CAIRO_STATUS_SUCCESS;
}

// What cairo writes for the same image as paper (255) less ink.
std::vector<std::uint8_t> cairoPng(const Coverage& ink) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, ink.width, ink.height);
  cairo_surface_flush(surface);
  unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < ink.height; ++y) {
    for (int x = 0; x < ink.width; ++x) {
      data[y * stride + x] =
          static_cast<unsigned char>(255 - ink.bytes[static_cast<std::size_t>(y * ink.stride + x)]);
    }
  }
  cairo_surface_mark_dirty(surface);
  std::vector<std::uint8_t> out;
  EXPECT_EQ(cairo_surface_write_to_png_stream(surface, appendBytes, &out), CAIRO_STATUS_SUCCESS);
  cairo_surface_destroy(surface);
  return out;
}

std::vector<std::uint8_t> ours(const Coverage& ink) {
  return inkPng(ink.bytes, ink.width, ink.height, ink.stride);
}

// Rows of every kind the filter choice tells apart: varied, a varied row
// repeated, bare paper repeated, full ink repeated, and changes between them.
TEST(InkPng, RowsOfEveryKindAreWrittenAsCairoWritesTheirPaper) {
  Coverage ink(37, 12);
  for (int x = 0; x < ink.width; ++x) {
    ink.row(0)[x] = static_cast<std::uint8_t>(x * 7);
    ink.row(8)[x] = static_cast<std::uint8_t>(x % 3 == 0 ? 255 : 0);
    ink.row(10)[x] = static_cast<std::uint8_t>(255 - x);
  }
  std::memcpy(ink.row(1), ink.row(0), static_cast<std::size_t>(ink.width));
  std::memset(ink.row(4), 255, static_cast<std::size_t>(ink.width));
  std::memset(ink.row(5), 255, static_cast<std::size_t>(ink.width));
  std::memcpy(ink.row(9), ink.row(8), static_cast<std::size_t>(ink.width));
  EXPECT_EQ(ours(ink), cairoPng(ink));
}

TEST(InkPng, ImagesOfStrokesAndBlankBandsAreWrittenAsCairoWritesTheirPaper) {
  std::mt19937 random(24);
  for (auto [width, height] : {std::pair{1, 1}, std::pair{640, 300}, std::pair{1203, 97}}) {
    Coverage ink(width, height);
    for (int y = 0; y < height; ++y) {
      const unsigned kind = random() % 4;
      if (kind == 0 && y > 0) {
        std::memcpy(ink.row(y), ink.row(y - 1), static_cast<std::size_t>(width));
        continue;
      }
      for (int x = 0; kind != 1 && x < width; ++x) {
        const unsigned r = random() % 16;
        ink.row(y)[x] = static_cast<std::uint8_t>(r < 10 ? 0 : r < 13 ? 255 : random() % 256);
      }
    }
    EXPECT_EQ(ours(ink), cairoPng(ink)) << width << "x" << height;
  }
}

TEST(InkPng, CoverageShorterThanItsRowsIsRefused) {
  Coverage ink(10, 3);
  ink.bytes.resize(ink.bytes.size() - static_cast<std::size_t>(ink.stride));
  EXPECT_THROW(ours(ink), base::FatalError);
  EXPECT_THROW(inkPng(ink.bytes, 0, 1, 16), base::FatalError);
}

}  // namespace
}  // namespace qvchart::preview
