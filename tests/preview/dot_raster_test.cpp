#include "preview/dot_raster.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "page_strokes.h"
#include "tests/support/fixture_chart_page.h"

namespace qvchart::preview {
namespace {

struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> coverage;
};

// The page as cairo strokes it in one path on the whole sheet.
Image strokedByCairo(const Page& page, const DotFont& font, int dpi) {
  const double scale = dpi / 72.0;
  Image image{static_cast<int>(std::lround(letterPaper.widthPoints * scale)),
              static_cast<int>(std::lround(letterPaper.heightPoints * scale)),
              {}};
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, image.width, image.height);
  cairo_t* context = cairo_create(surface);
  cairo_scale(context, scale, scale);
  fixtures::strokePageDots(context, page, font);
  cairo_destroy(context);
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < image.height; ++y) {
    image.coverage.insert(image.coverage.end(), data + y * stride, data + y * stride + image.width);
  }
  cairo_surface_destroy(surface);
  return image;
}

Image drawn(DotRaster& raster, const Page& page, const DotFont& font) {
  Image image{raster.width(), raster.height(), {}};
  int rows = 0;
  raster.draw(page, &font, [&](std::span<const std::uint8_t> row) {
    EXPECT_EQ(row.size(), static_cast<std::size_t>(image.width));
    image.coverage.insert(image.coverage.end(), row.begin(), row.end());
    ++rows;
  });
  EXPECT_EQ(rows, image.height);
  return image;
}

struct Difference {
  std::size_t differing = 0;    // pixels not the same
  std::size_t moreThanOne = 0;  // pixels more than a grey level off
  int most = 0;
};

Difference difference(const Image& a, const Image& b) {
  Difference found;
  for (std::size_t i = 0; i < a.coverage.size() && i < b.coverage.size(); ++i) {
    const int by = std::abs(a.coverage[i] - b.coverage[i]);
    found.differing += by != 0 ? 1 : 0;
    found.moreThanOne += by > 1 ? 1 : 0;
    found.most = std::max(found.most, by);
  }
  return found;
}

// Lone dots and runs of every length from 2, at every column's place within
// a pixel, each two dot rows or more from the next and two columns or more
// from its neighbours in the row: no dot touches another.
Page apartDots() {
  Page page;
  for (std::int32_t row = 10; row < 700; row += 3) {
    for (std::int32_t column = row % 7; column < 940;) {
      const std::int32_t length = 1 + (row + column) % 9;
      page.dots.addRun({row, column, length});
      column += length + 2 + column % 3;
    }
  }
  return page;
}

TEST(DotRaster, DotsThatDoNotTouchAreCairosPixelForPixel) {
  const DotFont font;
  const Page page = apartDots();
  for (int dpi : {240, 720}) {
    DotRaster raster(letterPaper, dpi);
    const Difference found = difference(drawn(raster, page, font), strokedByCairo(page, font, dpi));
    EXPECT_EQ(found.differing, 0u) << "at " << dpi << " dpi, most " << found.most;
  }
}

// Where dots touch, the coverage of each is added: a grey level off at
// most where whole dot rows abut, and no more than a quarter of full ink
// off where the dots of half-height text overlap, in no more than one pixel
// in 10,000.
TEST(DotRaster, TouchingDotsAreWithinAGreyLevelOrAQuarterOfInkWhereTheyOverlap) {
  const DotFont font;
  const Page page = interpretPrinterStream(fixture::chartPageStream()).pages.at(0);
  for (int dpi : {240, 720}) {
    DotRaster raster(letterPaper, dpi);
    const Image ours = drawn(raster, page, font);
    const Difference found = difference(ours, strokedByCairo(page, font, dpi));
    EXPECT_LE(found.most, 64) << "at " << dpi << " dpi";
    EXPECT_LE(found.moreThanOne, ours.coverage.size() / 10000) << "at " << dpi << " dpi";
    EXPECT_GT(found.differing, 0u) << "at " << dpi << " dpi: the page has no dots that touch";
  }
}

TEST(DotRaster, TheNextPageStartsOnBarePaper) {
  const DotFont font;
  const Page chart = interpretPrinterStream(fixture::chartPageStream()).pages.at(0);
  const Page apart = apartDots();
  DotRaster raster(letterPaper, 240);
  drawn(raster, chart, font);
  EXPECT_EQ(difference(drawn(raster, apart, font), strokedByCairo(apart, font, 240)).differing, 0u);
  // Cut short by a row that could not be written.
  int rows = 0;
  EXPECT_THROW(raster.draw(chart, &font,
                           [&rows](std::span<const std::uint8_t>) {
                             if (++rows == 400) {
                               throw std::runtime_error("full");
                             }
                           }),
               std::runtime_error);
  EXPECT_EQ(difference(drawn(raster, apart, font), strokedByCairo(apart, font, 240)).differing, 0u);
}

}  // namespace
}  // namespace qvchart::preview
