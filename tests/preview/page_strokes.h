#pragma once

#include <cairo.h>

#include <vector>

#include "preview/dot_font.h"
#include "preview/page_renderer.h"
#include "preview/printer_stream.h"

namespace qvchart::preview::fixtures {

// The page as cairo strokes it in one path, in the context's own units
// (points, unless scaled): every run of the bit image, and every dot of the
// text in `font` as a lone dot, round dots of the printer's diameter.
inline void strokePageDots(cairo_t* context, const Page& page, const DotFont& font) {
  cairo_set_line_width(context, dotDiameterPoints);
  cairo_set_line_cap(context, CAIRO_LINE_CAP_ROUND);
  const auto dot = [context](double column, double row) {
    cairo_move_to(context, dotCentreX(column), dotCentreY(row));
    cairo_close_path(context);
  };
  for (const DotRun& run : page.dots.runs()) {
    if (run.length == 1) {
      dot(run.column, run.row);
      continue;
    }
    cairo_move_to(context, dotCentreX(run.column), dotCentreY(run.row));
    cairo_line_to(context, dotCentreX(run.column + run.length - 1), dotCentreY(run.row));
  }
  std::vector<TextDot> textDots;
  for (const TextRun& run : page.text) {
    font.appendDots(run, textDots);
  }
  for (const TextDot& textDot : textDots) {
    dot(textDot.column, textDot.halfRow / 2.0);
  }
  cairo_stroke(context);
}

}  // namespace qvchart::preview::fixtures
