#include "preview/page_renderer.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>

#include <optional>
#include <stdexcept>

#include "base/fatal_error.h"
#include "preview/dot_font.h"
#include "preview/dot_pdf.h"
#include "preview/dot_raster.h"
#include "preview/font_files.h"
#include "preview/freetype_library.h"
#include "preview/ink_png.h"

namespace qvchart::preview {

namespace {

constexpr double pointsPerColumn = 72.0 / columnsPerInch;
constexpr double pointsPerDotRow = 72.0 / dotRowsPerInch;

// DejaVu Sans Mono at 10 points has capitals about as tall as the dot
// face's (seven dot rows); each character is centred in its 12-column cell.
constexpr double cleanFontPoints = 10.0;

struct SurfaceCloser {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct ContextCloser {
  void operator()(cairo_t* context) const { cairo_destroy(context); }
};
using SurfacePointer = std::unique_ptr<cairo_surface_t, SurfaceCloser>;
using ContextPointer = std::unique_ptr<cairo_t, ContextCloser>;

void check(cairo_status_t status, const std::string& what) {
  if (status != CAIRO_STATUS_SUCCESS) {
    throw base::FatalError(what, cairo_status_to_string(status));
  }
}

// The baseline below the line's top pin and the size of the clean face for a
// text form, matching where the dot face's capitals end.
struct CleanPlacement {
  double baselineRows;
  double points;
};

CleanPlacement cleanPlacement(TextForm form) {
  switch (form) {
    case TextForm::subscript:
      return {8.0, cleanFontPoints / 2};
    case TextForm::superscript:
      return {4.0, cleanFontPoints / 2};
    case TextForm::full:
      break;
  }
  return {7.0, cleanFontPoints};
}

void destroyFace(void* face) {
  FT_Done_Face(static_cast<FT_Face>(face));
}

cairo_font_face_t* openCleanFace(const std::string& path) {
  FT_Face face = nullptr;
  if (FT_New_Face(freeTypeLibrary(), path.c_str(), 0, &face) != 0) {
    throw base::FatalError(path, "cannot be read as a font");
  }
  cairo_font_face_t* cairoFace = cairo_ft_font_face_create_for_ft_face(face, 0);
  static const cairo_user_data_key_t faceKey{};
  cairo_status_t status = cairo_font_face_set_user_data(cairoFace, &faceKey, face, destroyFace);
  if (status != CAIRO_STATUS_SUCCESS) {
    cairo_font_face_destroy(cairoFace);
    FT_Done_Face(face);
    check(status, path);
  }
  return cairoFace;
}

}  // namespace

struct PageRenderer::Fonts {
  std::optional<DotFont> dots;
  cairo_font_face_t* clean = nullptr;
  ~Fonts() {
    if (clean != nullptr) {
      cairo_font_face_destroy(clean);
    }
  }
};

namespace {

class PageDrawing {
 public:
  PageDrawing(cairo_t* context, const Paper& paper, cairo_font_face_t* clean)
      : context_(context), paper_(paper), clean_(clean) {}

  void draw(const Page& page) {
    drawDots(page);
    drawCleanText(page);
  }

  void drawCleanText(const Page& page) {
    if (clean_ != nullptr) {
      for (const TextRun& run : page.text) {
        showCleanText(run);
      }
    }
  }

 private:
  void drawDots(const Page& page) {
    cairo_set_source_rgb(context_, 0, 0, 0);
    cairo_set_line_width(context_, dotDiameterPoints);
    cairo_set_line_cap(context_, CAIRO_LINE_CAP_ROUND);
    cairo_new_path(context_);
    for (const DotRun& run : page.dots.runs()) {
      addRun(run);
    }
    cairo_stroke(context_);
  }

  // A lone dot is a closed sub-path of one point, which a round cap draws as
  // the same disc a stroke of no length does, in half the numbers: text is
  // mostly lone dots, and a PDF's time goes by the numbers it writes.
  void addDot(double column, double row) {
    cairo_move_to(context_, dotCentreX(column), dotCentreY(row));
    cairo_close_path(context_);
  }

  void addRun(const DotRun& run) {
    if (!onSheet(paper_, run.row)) {
      return;
    }
    if (run.length == 1) {
      addDot(run.column, run.row);
      return;
    }
    cairo_move_to(context_, dotCentreX(run.column), dotCentreY(run.row));
    cairo_line_to(context_, dotCentreX(run.column + run.length - 1), dotCentreY(run.row));
  }

  void showCleanText(const TextRun& run) {
    CleanPlacement placement = cleanPlacement(run.form);
    cairo_set_font_face(context_, clean_);
    cairo_set_font_size(context_, placement.points);
    cairo_scaled_font_t* font = cairo_get_scaled_font(context_);
    cairo_glyph_t* glyphs = nullptr;
    int glyphCount = 0;
    cairo_text_cluster_t* clusters = nullptr;
    int clusterCount = 0;
    cairo_text_cluster_flags_t flags{};
    auto length = static_cast<int>(run.text.size());
    cairo_status_t status =
        cairo_scaled_font_text_to_glyphs(font, 0, 0, run.text.data(), length, &glyphs, &glyphCount,
                                         &clusters, &clusterCount, &flags);
    check(status, "DejaVu Sans Mono");
    double cellPoints = columnsPerCharacter * pointsPerColumn;
    cairo_text_extents_t extents{};
    cairo_text_extents(context_, "0", &extents);
    double inset = (cellPoints - extents.x_advance) / 2;
    double baseline = topOfFormPoints + (run.row + placement.baselineRows) * pointsPerDotRow;
    for (int i = 0; i < glyphCount; ++i) {
      glyphs[i].x = leftMarginPoints + run.column * pointsPerColumn + i * cellPoints + inset;
      glyphs[i].y = baseline;
    }
    cairo_show_text_glyphs(context_, run.text.data(), length, glyphs, glyphCount, clusters,
                           clusterCount, flags);
    cairo_glyph_free(glyphs);
    cairo_text_cluster_free(clusters);
  }

  cairo_t* context_;
  const Paper& paper_;
  cairo_font_face_t* clean_;
};

}  // namespace

PageRenderer::PageRenderer(const Paper& paper, TextFace face)
    : paper_(paper), face_(face), fonts_(std::make_unique<Fonts>()) {
  if (face_ == TextFace::dots) {
    fonts_->dots.emplace();
  } else {
    fonts_->clean = openCleanFace(installedFontFile(cleanFont));
  }
}

PageRenderer::~PageRenderer() = default;

namespace {

class DotPdfPages : public PdfPages {
 public:
  DotPdfPages(const Paper& paper, const DotFont& font, PdfOutput output)
      : document_(paper, std::move(output)), font_(font) {}
  void add(const Page& page) override { document_.addPage(page, &font_); }
  void finish() override { document_.finish(); }

 private:
  DotPdf document_;
  const DotFont& font_;
};

cairo_status_t writeOut(void* closure, const unsigned char* data, unsigned int length) {
  (*static_cast<PdfOutput*>(closure))(
      std::string_view(reinterpret_cast<const char*>(data), length));
  return CAIRO_STATUS_SUCCESS;
}

// Each page drawn and shown, which writes it out.
class CairoPdfPages : public PdfPages {
 public:
  CairoPdfPages(const Paper& paper, cairo_font_face_t* clean, PdfOutput output)
      : output_(std::move(output)),
        surface_(cairo_pdf_surface_create_for_stream(writeOut, &output_, paper.widthPoints,
                                                     paper.heightPoints)) {
    check(cairo_surface_status(surface_.get()), "PDF");
    cairo_pdf_surface_set_metadata(surface_.get(), CAIRO_PDF_METADATA_CREATOR, "qvpreview");
    cairo_pdf_surface_set_metadata(surface_.get(), CAIRO_PDF_METADATA_CREATE_DATE, "");
    cairo_pdf_surface_set_metadata(surface_.get(), CAIRO_PDF_METADATA_MOD_DATE, "");
    context_.reset(cairo_create(surface_.get()));
    drawing_.emplace(context_.get(), paper, clean);
  }

  // A document dropped before finish(), as a failed run drops it, writes
  // nothing more: cairo finishes the surface as it goes, and the output's
  // stream may already be gone.
  ~CairoPdfPages() override {
    output_ = [](std::string_view) {};
  }

  void add(const Page& page) override {
    drawing_->draw(page);
    cairo_show_page(context_.get());
    check(cairo_status(context_.get()), "PDF");
  }

  void finish() override {
    drawing_.reset();
    context_.reset();
    cairo_surface_finish(surface_.get());
    check(cairo_surface_status(surface_.get()), "PDF");
  }

 private:
  PdfOutput output_;
  SurfacePointer surface_;
  ContextPointer context_;
  std::optional<PageDrawing> drawing_;
};

}  // namespace

std::unique_ptr<PdfPages> PageRenderer::pdfPages(PdfOutput output) const {
  if (fonts_->dots) {
    return std::make_unique<DotPdfPages>(paper_, *fonts_->dots, std::move(output));
  }
  return std::make_unique<CairoPdfPages>(paper_, fonts_->clean, std::move(output));
}

std::vector<std::uint8_t> PageRenderer::pdf(std::span<const Page> pages) const {
  std::vector<std::uint8_t> out;
  const std::unique_ptr<PdfPages> document = pdfPages(
      [&out](std::string_view bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); });
  for (const Page& page : pages) {
    document->add(page);
  }
  document->finish();
  return out;
}

std::vector<std::uint8_t> PageRenderer::png(const Page& page, int dotsPerInch) const {
  if (dotsPerInch < minDotsPerInch || dotsPerInch > maxDotsPerInch) {
    throw std::out_of_range("PNG resolution out of range");
  }
  if (!raster_ || raster_->dotsPerInch() != dotsPerInch) {
    raster_ = std::make_unique<DotRaster>(paper_, dotsPerInch);
  }
  if (fonts_->clean != nullptr) {
    ContextPointer context(cairo_create(raster_->clearedSurface()));
    cairo_scale(context.get(), dotsPerInch / 72.0, dotsPerInch / 72.0);
    PageDrawing(context.get(), paper_, fonts_->clean).drawCleanText(page);
    check(cairo_status(context.get()), "PNG");
  }
  InkPng png(raster_->width(), raster_->height());
  raster_->draw(page, fonts_->dots ? &*fonts_->dots : nullptr,
                [&png](std::span<const std::uint8_t> row) { png.writeRow(row); });
  return png.finish();
}

}  // namespace qvchart::preview
