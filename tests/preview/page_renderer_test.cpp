#include "preview/page_renderer.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "base/fatal_error.h"
#include "page_strokes.h"
#include "preview/dot_font.h"
#include "tests/support/expect_throw.h"
#include "tests/support/fixture_chart_page.h"
#include "tests/support/png_probe.h"
#include "tests/support/temporary_folder.h"
#include "tests/support/tool_needs.h"

namespace qvchart::preview {
namespace {

using fixture::PngProbe;

std::size_t pdfPageCount(const std::vector<std::uint8_t>& pdf) {
  std::string_view text(reinterpret_cast<const char*>(pdf.data()), pdf.size());
  std::size_t count = 0;
  for (std::size_t at = text.find("/Type /Page"); at != std::string_view::npos;
       at = text.find("/Type /Page", at + 1)) {
    count += text.substr(at + 11, 1) != "s" ? 1 : 0;
  }
  return count;
}

bool contains(const std::vector<std::uint8_t>& bytes, std::string_view word) {
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return text.find(word) != std::string_view::npos;
}

Page chartPage() {
  return interpretPrinterStream(fixture::chartPageStream()).pages.at(0);
}

TEST(DotFont, SixByNineCellWithCapitalsAboveTheBaselineAndDescendersBelow) {
  DotFont font;
  EXPECT_EQ(font.cellWidth(), 6);
  EXPECT_EQ(font.cellHeight(), 9);
  auto rowsOf = [&](char c) {
    std::pair<int, int> span{99, -1};
    for (const GlyphDot& dot : font.glyph(c)) {
      EXPECT_GE(dot.x, 0) << c;
      EXPECT_LT(dot.x, 6) << c;
      span = {std::min(span.first, dot.y), std::max(span.second, dot.y)};
    }
    return span;
  };
  EXPECT_EQ(rowsOf('A'), (std::pair{1, 6}));
  EXPECT_EQ(rowsOf('H'), (std::pair{1, 6}));
  EXPECT_EQ(rowsOf('g').second, 8);
  EXPECT_TRUE(font.glyph(' ').empty());
  EXPECT_TRUE(font.glyph('\x7f').empty());
}

TEST(DotFont, MissingFileIsReportedByName) {
  const std::optional<base::FatalError> failure =
      testing_support::thrown<base::FatalError>([] { DotFont("/nonexistent/6x9.pcf.gz"); });
  ASSERT_TRUE(failure) << "no error";
  EXPECT_EQ(failure->failed(), "/nonexistent/6x9.pcf.gz");
}

// The built-in face is the font package's 6x9 face dot for dot, so that a
// preview is what it was when drawn with the package's file.
TEST(DotFont, TheBuiltInFaceIsTheFontPackagesDotForDot) {
  const std::string file = "/usr/share/fonts/X11/misc/6x9.pcf.gz";
  QVCHART_NEEDS(testing_support::missingFile(file, "xfonts-base"));
  const DotFont builtIn;
  const DotFont installed(file);
  EXPECT_EQ(builtIn.cellWidth(), installed.cellWidth());
  EXPECT_EQ(builtIn.cellHeight(), installed.cellHeight());
  const auto dotsOf = [](const DotFont& font, char c) {
    std::vector<std::pair<std::int32_t, std::int32_t>> dots;
    for (const GlyphDot& dot : font.glyph(c)) {
      dots.emplace_back(dot.x, dot.y);
    }
    return dots;
  };
  for (int code = 0; code < 256; ++code) {
    const char c = static_cast<char>(code);
    EXPECT_EQ(dotsOf(builtIn, c), dotsOf(installed, c)) << "character " << code;
  }
}

TEST(Pdf, SamePagesGiveTheSameBytes) {
  std::vector<Page> pages{chartPage(), chartPage()};
  for (TextFace face : {TextFace::dots, TextFace::clean}) {
    std::vector<std::uint8_t> first = PageRenderer(letterPaper, face).pdf(pages);
    std::vector<std::uint8_t> second = PageRenderer(letterPaper, face).pdf(pages);
    ASSERT_TRUE(contains(first, "%PDF-"));
    EXPECT_EQ(first, second);
    EXPECT_EQ(pdfPageCount(first), 2u);
    EXPECT_FALSE(contains(first, "CreationDate"));
    EXPECT_FALSE(contains(first, "ModDate"));
  }
}

TEST(Pdf, CleanFaceEmbedsRealTextAndTheDotFaceNone) {
  std::vector<Page> pages{chartPage()};
  EXPECT_TRUE(contains(PageRenderer(letterPaper, TextFace::clean).pdf(pages), "DejaVuSansMono"));
  EXPECT_FALSE(contains(PageRenderer(letterPaper, TextFace::dots).pdf(pages), "/Font"));
}

cairo_status_t appendTo(void* closure, const unsigned char* data, unsigned int length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(closure);
  out->insert(out->end(), data, data + length);
  return CAIRO_STATUS_SUCCESS;
}

// Each dot as a round-capped stroke of no length at its centre, the plainest
// way to put a printer dot in a PDF.
std::vector<std::uint8_t> zeroLengthStrokes(const std::vector<DotRun>& dots) {
  std::vector<std::uint8_t> out;
  cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(
      appendTo, &out, letterPaper.widthPoints, letterPaper.heightPoints);
  cairo_t* context = cairo_create(surface);
  cairo_set_line_width(context, dotDiameterPoints);
  cairo_set_line_cap(context, CAIRO_LINE_CAP_ROUND);
  for (const DotRun& dot : dots) {
    double x = leftMarginPoints + (dot.column + 0.5) * 0.6;
    double y = topOfFormPoints + dot.row + 0.5;
    cairo_move_to(context, x, y);
    cairo_line_to(context, x, y);
  }
  cairo_stroke(context);
  cairo_show_page(context);
  cairo_destroy(context);
  cairo_surface_finish(surface);
  cairo_surface_destroy(surface);
  return out;
}

// The PDF's page as poppler rasterises it, grey levels in a PGM.
std::string rasterised(const std::vector<std::uint8_t>& pdf, int dpi) {
  testing_support::TemporaryFolder folder;
  std::string input = folder.write("page.pdf", pdf);
  std::string stem = folder.file("page");
  std::string command =
      "pdftoppm -gray -singlefile -r " + std::to_string(dpi) + " '" + input + "' '" + stem + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream raster(stem + ".pgm", std::ios::binary);
  return {std::istreambuf_iterator<char>(raster), std::istreambuf_iterator<char>()};
}

TEST(Pdf, LoneDotsComeOutAsStrokesOfNoLengthPixelForPixel) {
  QVCHART_NEEDS(testing_support::missingProgram("pdftoppm", "poppler-utils"));
  // Lone dots two columns apart on neighbouring rows, as a text glyph's, and
  // a lone dot just off a run's end.
  Page page;
  std::vector<DotRun> lone;
  for (std::int32_t row = 40; row < 46; ++row) {
    for (std::int32_t column = row % 2; column < 40; column += 2) {
      lone.push_back({row, column, 1});
    }
  }
  lone.push_back({50, 30, 1});
  for (const DotRun& dot : lone) {
    page.dots.addRun(dot);
  }
  std::vector<Page> pages{page};
  std::vector<std::uint8_t> pdf = PageRenderer(letterPaper, TextFace::dots).pdf(pages);
  for (int dpi : {240, 720}) {
    std::string expected = rasterised(zeroLengthStrokes(lone), dpi);
    ASSERT_FALSE(expected.empty());
    EXPECT_TRUE(rasterised(pdf, dpi) == expected) << "at " << dpi << " dpi";
  }
}

// The page as cairo strokes it in one path, on a page of PDF.
std::vector<std::uint8_t> cairoStrokes(const Page& page) {
  std::vector<std::uint8_t> out;
  cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(
      appendTo, &out, letterPaper.widthPoints, letterPaper.heightPoints);
  cairo_t* context = cairo_create(surface);
  fixtures::strokePageDots(context, page, DotFont());
  cairo_show_page(context);
  cairo_destroy(context);
  cairo_surface_finish(surface);
  cairo_surface_destroy(surface);
  return out;
}

TEST(Pdf, TheChartPageDrawsAsCairosStrokesOfItPixelForPixel) {
  QVCHART_NEEDS(testing_support::missingProgram("pdftoppm", "poppler-utils"));
  std::vector<Page> pages{chartPage()};
  std::vector<std::uint8_t> pdf = PageRenderer(letterPaper, TextFace::dots).pdf(pages);
  for (int dpi : {240, 720}) {
    std::string expected = rasterised(cairoStrokes(pages[0]), dpi);
    ASSERT_FALSE(expected.empty());
    EXPECT_TRUE(rasterised(pdf, dpi) == expected) << "at " << dpi << " dpi";
  }
}

TEST(Png, SizeFollowsPaperAndResolution) {
  struct Case {
    Paper paper;
    int dpi;
    int width, height;
  };
  for (const Case& c : {Case{letterPaper, 240, 2040, 2640}, Case{letterPaper, 72, 612, 792},
                        Case{a4Paper, 100, 827, 1169}}) {
    PngProbe png(PageRenderer(c.paper, TextFace::dots).png(Page{}, c.dpi));
    EXPECT_EQ(png.width(), c.width) << c.paper.name << " at " << c.dpi;
    EXPECT_EQ(png.height(), c.height) << c.paper.name << " at " << c.dpi;
    EXPECT_EQ(png.darkShare(0, 0, png.width(), png.height()), 0.0);
  }
}

TEST(Png, DotRunsSitAtTheMarginsInRoundDotsOneSeventySecondAcross) {
  // At 120 dpi a point is 5/3 pixels. Dot row 6 lies 24 to 25 points down the
  // sheet; column 0's dot is centred 18.3 points in, column 951's 588.9.
  Page page;
  page.dots = {{6, 0, 952}, {7, 0, 952}};
  PngProbe png(PageRenderer(letterPaper, TextFace::dots).png(page, 120));
  PngProbe::Box box = png.darkBox(0, 0, png.width(), png.height());
  constexpr double scale = 120.0 / 72;
  EXPECT_NEAR(box.top, 24 * scale, 1.0);
  EXPECT_NEAR(box.bottom + 1, 26 * scale, 1.0);
  EXPECT_NEAR(box.left, 17.8 * scale, 1.0);
  EXPECT_NEAR(box.right + 1, 589.4 * scale, 1.0);
  EXPECT_GT(png.darkShare(box.left + 2, box.top + 1, box.right - 1, box.bottom), 0.99);
}

TEST(Png, SubscriptIsTheHalfHeightFormInTheLowerHalfOfTheLine) {
  Page page;
  page.text = {{100, 120, TextForm::full, "8"}, {100, 240, TextForm::subscript, "8"}};
  constexpr int dpi = 288;
  constexpr double scale = dpi / 72.0;
  PngProbe png(PageRenderer(letterPaper, TextFace::dots).png(page, dpi));
  auto cellBox = [&](int column) {
    int left = static_cast<int>((18 + column * 0.6) * scale);
    int right = static_cast<int>((18 + (column + 12) * 0.6) * scale);
    return png.darkBox(left, static_cast<int>(110 * scale), right, static_cast<int>(130 * scale));
  };
  PngProbe::Box full = cellBox(120);
  PngProbe::Box sub = cellBox(240);
  ASSERT_GE(full.right, full.left);
  ASSERT_GE(sub.right, sub.left);
  int fullHeight = full.bottom - full.top;
  int subHeight = sub.bottom - sub.top;
  EXPECT_NEAR(subHeight, (fullHeight - scale) / 2 + scale, 2 * scale);
  EXPECT_GT(sub.top, full.top + 2 * scale);
  EXPECT_NEAR(sub.bottom, full.bottom + scale, 1.5 * scale);
  EXPECT_NEAR(sub.right - sub.left, full.right - full.left, 1.0);
}

TEST(Png, BothFacesPutTheTitleInItsPlace) {
  Page page = chartPage();
  constexpr int dpi = 100;
  constexpr double scale = dpi / 72.0;
  for (TextFace face : {TextFace::dots, TextFace::clean}) {
    PngProbe png(PageRenderer(letterPaper, face).png(page, dpi));
    int top = static_cast<int>((18 + fixture::titleLineRow) * scale);
    int bottom = static_cast<int>((18 + fixture::titleLineRow + 9) * scale);
    int titleEnd = static_cast<int>((18 + 22 * 7.2) * scale);
    int dateStart = static_cast<int>((18 + 65 * 7.2) * scale);
    EXPECT_GT(png.darkShare(static_cast<int>(18 * scale), top, titleEnd, bottom), 0.08);
    EXPECT_EQ(png.darkShare(titleEnd + 2, top, dateStart - 2, bottom), 0.0);
    EXPECT_GT(png.darkShare(dateStart, top, dateStart + static_cast<int>(14 * 7.2 * scale), bottom),
              0.08);
  }
}

TEST(Png, ResolutionOutsideTheRangeIsRefused) {
  PageRenderer renderer(letterPaper, TextFace::dots);
  EXPECT_THROW(renderer.png(Page{}, minDotsPerInch - 1), std::out_of_range);
  EXPECT_THROW(renderer.png(Page{}, maxDotsPerInch + 1), std::out_of_range);
}

}  // namespace
}  // namespace qvchart::preview
