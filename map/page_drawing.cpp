/*
 * Draws one map page through cairo, as PNG, PDF or SVG, measured in points whatever the format.
 * drawMapPage picks the paper's turn, opens the surface and runs a PageDrawing once on it, while
 * the bytes gather in the caller's string. The drawing fits the area into the room between the
 * title and the legend and paints from the back forward: sea, land, lines, marks, labels. The
 * steps share one cairo context, so colour, font and dash carry over from one to the next until
 * set again. The legend comes last, since its footer needs the count of labels left out.
 */
#include "map/page_drawing.h"

#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <numbers>
#include <optional>
#include <string_view>
#include <vector>

#include "map/chart_sector.h"
#include "map/label_placement.h"
#include "map/map_frame.h"
#include "map/symbols.h"

namespace qvchart::map {
namespace {

// Lengths on the page are in points; only the PNG turns them into pixels, by dpi / 72.
constexpr double pointsPerInch = 72;
constexpr double margin = 36;       // half an inch all round
constexpr double titleBand = 30;    // above the map
constexpr double legendBand = 92;   // below it
constexpr double symbolRadius = 3;  // a spot's symbol
constexpr double labelSize = 6;     // points
constexpr const char* fontFamily = "DejaVu Sans";

struct Size {
  double width = 0;
  double height = 0;
};

// In points, Letter's width is 8.5 x 72 = 612 and A4's is 210 / 25.4 x 72 = 595.2756. Landscape
// swaps the two sides.
Size paperSize(Paper paper, bool landscape) {
  // US Letter 8.5 x 11 inches; ISO A4 210 x 297 mm.
  const Size portrait = paper == Paper::letter ? Size{612, 792} : Size{595.2756, 841.8898};
  return landscape ? Size{portrait.height, portrait.width} : portrait;
}

// What the margins and bands leave for the map. Upright Letter gives left 36, top 66, right 576,
// bottom 664, so 540 by 598 points; turned, it gives 720 by 418.
Box mapRoom(Size page) {
  return {margin, margin + titleBand, page.width - margin, page.height - margin - legendBand};
}

// The turn of the paper that draws the area the larger.
bool landscapeFor(const Area& area, Paper paper) {
  // Both turns are tried with a real frame. The frame keeps the area's shape, so the wider box is
  // also the larger one and comparing widths is enough. A tie stays upright.
  const Box upright = MapFrame(area, mapRoom(paperSize(paper, false))).box();
  const Box turned = MapFrame(area, mapRoom(paperSize(paper, true))).box();
  return turned.right - turned.left > upright.right - upright.left;
}

struct Rgb {
  double r = 0;
  double g = 0;
  double b = 0;
};

// Takes "#rrggbb": the channels start at 1, 3 and 5, past the leading character, and each pair of
// hex digits over 255 gives 0 to 1. "#ff8000" becomes 1, 0.502, 0. A pair with no hex digit makes
// std::stoi throw.
Rgb rgbOf(std::string_view hex) {
  auto channel = [&](std::size_t at) {
    return std::stoi(std::string(hex.substr(at, 2)), nullptr, 16) / 255.0;
  };
  return {channel(1), channel(3), channel(5)};
}

void setColour(cairo_t* cr, std::string_view hex, double alpha = 1) {
  const Rgb c = rgbOf(hex);
  cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha);
}

// Only adds to the current path, so a caller can gather many rings before one fill or stroke. An
// empty ring adds nothing; closing it would act on whatever subpath came before.
void ringPath(cairo_t* cr, const MapFrame& frame, const Line& ring, bool close) {
  bool first = true;
  for (const Position& p : ring) {
    const Point2 at = frame.at(p);
    if (first) {
      cairo_move_to(cr, at.x, at.y);
      first = false;
    } else {
      cairo_line_to(cr, at.x, at.y);
    }
  }
  if (close && !ring.empty()) {
    cairo_close_path(cr);
  }
}

// The outline is in units of the radius: with radius 3, its point (0, 1) lands 3 points above
// `at`.
void symbolPath(cairo_t* cr, const Symbol& symbol, Point2 at, double radius) {
  bool first = true;
  for (const Point2& p : symbol.outline) {
    // The outline's y grows north; the page's downward.
    const double x = at.x + p.x * radius;
    const double y = at.y - p.y * radius;
    if (first) {
      cairo_move_to(cr, x, y);
      first = false;
    } else {
      cairo_line_to(cr, x, y);
    }
  }
  cairo_close_path(cr);
}

// The fill goes first so that the outline keeps its full width on top of it; cairo_fill_preserve
// keeps the path that cairo_fill would drop before the stroke.
void drawSymbol(cairo_t* cr, const Symbol& symbol, Point2 at, double radius) {
  symbolPath(cr, symbol, at, radius);
  setColour(cr, symbol.fill);
  cairo_fill_preserve(cr);
  setColour(cr, symbol.stroke);
  cairo_set_line_width(cr, 0.4);
  cairo_stroke(cr);
}

// Strokes with the colour, width and dash the caller has set, as drawRing does. `size` is half the
// cross's width.
void drawCross(cairo_t* cr, Point2 at, double size) {
  cairo_move_to(cr, at.x - size, at.y - size);
  cairo_line_to(cr, at.x + size, at.y + size);
  cairo_move_to(cr, at.x - size, at.y + size);
  cairo_line_to(cr, at.x + size, at.y - size);
  cairo_stroke(cr);
}

void drawRing(cairo_t* cr, Point2 at, double radius) {
  // Without a new subpath cairo would join the arc by a line to the current point. cairo_show_text
  // leaves one behind, and in the legend a ring can follow the text of the entry before.
  cairo_new_sub_path(cr);
  cairo_arc(cr, at.x, at.y, radius, 0, 2 * std::numbers::pi);
  cairo_stroke(cr);
}

// Which point of the text x stands for: a text 20 wide at x = 100 begins at 100, 90 or 80.
enum class Anchor { left, middle, right };

void setFont(cairo_t* cr, double size, bool bold = false) {
  cairo_select_font_face(cr, fontFamily, CAIRO_FONT_SLANT_NORMAL,
                         bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, size);
}

// Measures in the font now set on the context, so setFont must come first. The advance, unlike the
// width of the ink, counts the space at the letters' sides and so tells where a following text
// would begin.
double textWidth(cairo_t* cr, const std::string& text) {
  cairo_text_extents_t extents;
  cairo_text_extents(cr, text.c_str(), &extents);
  return extents.x_advance;
}

// Text with its baseline at y.
void drawText(cairo_t* cr, double x, double y, const std::string& text, Anchor anchor) {
  const double width = textWidth(cr, text);
  const double left = anchor == Anchor::left     ? x
                      : anchor == Anchor::middle ? x - width / 2
                                                 : x - width;
  cairo_move_to(cr, left, y);
  cairo_show_text(cr, text.c_str());
}

// Text on a white ground, so that it reads over land, sea and lines.
void drawHaloText(cairo_t* cr, double x, double y, const std::string& text, Anchor anchor,
                  double size) {
  // `size` shapes only the ground and must match the font already set. At 6 points the ground
  // reaches 5.1 above the baseline and 1.5 below it, for the descenders, with 1 to spare on either
  // side.
  const double width = textWidth(cr, text);
  const double left = anchor == Anchor::left     ? x
                      : anchor == Anchor::middle ? x - width / 2
                                                 : x - width;
  cairo_set_source_rgba(cr, 1, 1, 1, 0.8);
  cairo_rectangle(cr, left - 1, y - size * 0.85, width + 2, size * 1.1);
  cairo_fill(cr);
  setColour(cr, colour::text);
  cairo_move_to(cr, left, y);
  cairo_show_text(cr, text.c_str());
}

// One drawing of one page, entered through draw(), which fixes the order of the private steps. The
// context, content and coastline are borrowed and must outlive it; the paper's size and the frame
// are its own.
class PageDrawing {
 public:
  PageDrawing(cairo_t* cr, const MapContent& content, const Area& area, const Coastline& coastline,
              Size page)
      : cr_(cr),
        content_(content),
        coastline_(coastline),
        page_(page),
        frame_(area, mapRoom(page)) {}

  PageReport draw() {
    // A new RGB24 image starts black and a vector page has no ground, so the whole page is painted
    // white before anything else.
    cairo_set_source_rgb(cr_, 1, 1, 1);
    cairo_paint(cr_);
    title();
    // Until cairo_restore the drawing is clipped to the frame, so that coast, sector or ellipses
    // running past the area cannot reach the title or the legend. The restore also undoes the fill
    // rule and line join that land() sets.
    cairo_save(cr_);
    const Box& box = frame_.box();
    cairo_rectangle(cr_, box.left, box.top, box.right - box.left, box.bottom - box.top);
    cairo_clip(cr_);
    water();
    land();
    graticule();
    sector();
    ellipses();
    known();
    spots();
    const std::size_t leftOut = labels();
    scaleBar();
    northArrow();
    cairo_restore(cr_);
    // Drawn after the clip is gone, which would cut off the outer half of the line's width, and on
    // top of whatever ends at the frame's edge.
    frameLine();
    legend(leftOut);
    return {leftOut};
  }

 private:
  void title() {
    setColour(cr_, colour::text);
    setFont(cr_, 14, true);
    drawText(cr_, margin, margin + 16, content_.title, Anchor::left);
  }

  // cairo_paint fills the whole clip, here the frame, so no path is needed.
  void water() {
    setColour(cr_, colour::sea);
    cairo_paint(cr_);
  }

  // The land's rings form one path filled by the even-odd rule: a ring within another cuts a hole
  // where the sea shows, and a ring within that is land again, whichever way the rings run. The
  // shore is stroked from its own open lines, so the edges of the land rings draw no line
  // themselves.
  void land() {
    cairo_new_path(cr_);
    for (const Line& ring : coastline_.land) {
      ringPath(cr_, frame_, ring, true);
    }
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_EVEN_ODD);
    setColour(cr_, colour::land);
    cairo_fill(cr_);
    for (const Line& line : coastline_.shore) {
      ringPath(cr_, frame_, line, false);
    }
    setColour(cr_, colour::shore);
    cairo_set_line_width(cr_, 0.35);
    cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr_);
  }

  void graticule() {
    const Area& area = frame_.area();
    const Box& box = frame_.box();
    // The longer side in degrees sets one step for both directions, which keeps the shorter side
    // within the limit too. A longer side of 3 degrees takes 30 minutes, seven lines at most; 20
    // minutes would need nine or more.
    const double step =
        graticuleStepFor(std::max(area.north - area.south, area.east - area.west), 7);
    setFont(cr_, 6);
    const auto parallels = graticuleLines(area.south, area.north, step, true);
    const auto meridians = graticuleLines(area.west, area.east, step, false);
    setColour(cr_, colour::graticule);
    cairo_set_line_width(cr_, 0.3);
    for (const GraticuleLine& line : parallels) {
      const double y = frame_.at({line.degrees, area.west}).y;
      cairo_move_to(cr_, box.left, y);
      cairo_line_to(cr_, box.right, y);
    }
    for (const GraticuleLine& line : meridians) {
      const double x = frame_.at({area.south, line.degrees}).x;
      cairo_move_to(cr_, x, box.top);
      cairo_line_to(cr_, x, box.bottom);
    }
    cairo_stroke(cr_);
    // A second pass, after the lines are stroked, so that the labels' white grounds cover the
    // lines and no line crosses a label.
    for (const GraticuleLine& line : parallels) {
      drawHaloText(cr_, box.left + 2, frame_.at({line.degrees, area.west}).y - 1.5, line.label,
                   Anchor::left, 6);
    }
    for (const GraticuleLine& line : meridians) {
      drawHaloText(cr_, frame_.at({area.south, line.degrees}).x, box.top + 7, line.label,
                   Anchor::middle, 6);
    }
  }

  void sector() {
    setColour(cr_, colour::sector);
    cairo_set_line_width(cr_, 0.6);
    const double dashes[] = {3, 2};
    cairo_set_dash(cr_, dashes, 2, 0);
    ringPath(cr_, frame_, chartSectorOutline(content_.chartCentre), true);
    cairo_stroke(cr_);
    // A dash stays on the context until it is taken off; the centre's ring and cross are to be
    // solid, as are the strokes of the later steps.
    cairo_set_dash(cr_, nullptr, 0, 0);
    const Point2 centre = frame_.at(content_.chartCentre);
    cairo_set_line_width(cr_, 0.6);
    drawRing(cr_, centre, 2.5);
    drawCross(cr_, centre, 1.8);
  }

  void ellipses() {
    for (const FixMark& fix : content_.fixes) {
      // Over the kilometres of an ellipse the projection is as good as
      // linear: the ellipse on the page is the unit circle taken by the two
      // axes' images, which cairo draws as four curves.
      const EllipseAxes axes = ellipseAxesInDegrees(fix.error, fix.position.latitudeDeg);
      const Point2 centre = frame_.at(fix.position);
      // The axes are offsets in degrees of latitude and longitude, so each axis's end is projected
      // like any position and its image taken relative to the centre.
      const Point2 major = frame_.at(
          {fix.position.latitudeDeg + axes[0][0], fix.position.longitudeDeg + axes[0][1]});
      const Point2 minor = frame_.at(
          {fix.position.latitudeDeg + axes[1][0], fix.position.longitudeDeg + axes[1][1]});
      cairo_matrix_t axesOnPage;
      // This matrix takes (1, 0) to the major axis's end and (0, 1) to the minor's. With the
      // centre at (100, 100) and the ends at (110, 100) and (100, 96), the unit circle becomes an
      // ellipse 20 wide and 8 high.
      cairo_matrix_init(&axesOnPage, major.x - centre.x, major.y - centre.y, minor.x - centre.x,
                        minor.y - centre.y, centre.x, centre.y);
      cairo_new_path(cr_);
      // Inverting tests whether the matrix is usable: cairo_transform with a singular one would
      // put the context into an error state, and nothing more would be drawn. The inversion works
      // in place, so the second one brings the matrix back.
      if (cairo_matrix_invert(&axesOnPage) == CAIRO_STATUS_SUCCESS) {
        cairo_matrix_invert(&axesOnPage);
        // The path keeps its place on the page when the transform is undone, while the pen returns
        // to page units. Stroked under the transform, the line would be stretched along with the
        // circle.
        cairo_save(cr_);
        cairo_transform(cr_, &axesOnPage);
        cairo_arc(cr_, 0, 0, 1, 0, 2 * std::numbers::pi);
        cairo_restore(cr_);
        cairo_close_path(cr_);
      } else {
        // An ellipse flat on the page (or smaller than its numbers) is its
        // major axis.
        cairo_move_to(cr_, 2 * centre.x - major.x, 2 * centre.y - major.y);
        cairo_line_to(cr_, major.x, major.y);
      }
      setColour(cr_, colour::ellipse, 0.12);
      cairo_fill_preserve(cr_);
      setColour(cr_, colour::ellipse);
      cairo_set_line_width(cr_, 0.5);
      cairo_stroke(cr_);
      if (fix.otherCrossing) {
        setColour(cr_, colour::otherCrossing);
        cairo_set_line_width(cr_, 0.8);
        drawCross(cr_, frame_.at(*fix.otherCrossing), 2.5);
      }
    }
  }

  void known() {
    setColour(cr_, colour::known);
    cairo_set_line_width(cr_, 0.8);
    for (const KnownMark& mark : content_.known) {
      // The ring has radius 4.8 around a symbol of 3, and a typo's ring has 6, so a spot that is
      // both known and a likely typo shows the two rings apart.
      drawRing(cr_, frame_.at(mark.position), symbolRadius + 1.8);
    }
  }

  void spots() {
    for (const Spot& spot : content_.spots) {
      drawSymbol(cr_, symbolForSpotType(spot.spotType), frame_.at(spot.position), symbolRadius);
    }
    // The rings wait until the symbols are all drawn, so no symbol covers one. This colour also
    // serves typoLines(), which sets only its own dash and width.
    setColour(cr_, colour::typo);
    cairo_set_line_width(cr_, 0.9);
    for (const Spot& spot : content_.spots) {
      if (spot.typo) {
        drawRing(cr_, frame_.at(spot.position), symbolRadius + 3);
      }
    }
    typoLines();
  }

  // A dashed line from each likely typo to the fix of its numbers, so that
  // the two places one spot is given are seen together.
  void typoLines() {
    // The page number joins a spot to its fix. emplace keeps the first fix where a page comes
    // twice, and a typo whose page has no fix gets no line.
    std::map<int, Position> fixOfPage;
    for (const FixMark& fix : content_.fixes) {
      fixOfPage.emplace(fix.page, fix.position);
    }
    const double dashes[] = {2, 1.5};
    cairo_set_dash(cr_, dashes, 2, 0);
    cairo_set_line_width(cr_, 0.5);
    for (const Spot& spot : content_.spots) {
      const auto fix = fixOfPage.find(spot.page);
      if (spot.typo && fix != fixOfPage.end()) {
        const Point2 from = frame_.at(spot.position);
        const Point2 to = frame_.at(fix->second);
        cairo_move_to(cr_, from.x, from.y);
        cairo_line_to(cr_, to.x, to.y);
      }
    }
    cairo_stroke(cr_);
    cairo_set_dash(cr_, nullptr, 0, 0);
  }

  // Each spot's page and name, then each second crossing's page; the
  // number of labels left out.
  std::size_t labels() {
    // The font must be set before the widths are measured and stay the same until the texts are
    // shown, or the labels would not fit the boxes found for them.
    setFont(cr_, labelSize);
    // `requests`, `texts` and the placed labels run in parallel by index: first one entry for each
    // spot, then one for each second crossing. An index below the number of spots is therefore a
    // spot's.
    std::vector<LabelRequest> requests;
    std::vector<std::string> texts;
    for (const Spot& spot : content_.spots) {
      const Point2 at = frame_.at(spot.position);
      texts.push_back(spotLabel(spot) + (spot.typo ? " TYPO?" : ""));
      requests.push_back({at.x, at.y, symbolRadius, textWidth(cr_, texts.back()), labelSize});
    }
    for (const FixMark& fix : content_.fixes) {
      if (fix.otherCrossing) {
        const Point2 at = frame_.at(*fix.otherCrossing);
        texts.push_back(std::to_string(fix.page) + " 2nd crossing");
        requests.push_back({at.x, at.y, 2.5, textWidth(cr_, texts.back()), labelSize});
      }
    }
    const auto placed = placeLabels(requests, frame_.box());
    std::size_t leftOut = 0;
    for (std::size_t i = 0; i < placed.size(); ++i) {
      if (!placed[i]) {
        // Counts only a spot's label whose spot lies within the area. With 10 spots, entry 12 is a
        // second crossing and adds nothing; nor does a spot off the map, which has no symbol there
        // to name.
        leftOut += i < content_.spots.size() && contains(frame_.area(), content_.spots[i].position);
        continue;
      }
      const Box& box = placed[i]->box;
      if (placed[i]->leader) {
        setColour(cr_, colour::text);
        cairo_set_line_width(cr_, 0.25);
        // Clamping the spot's point to the label's box gives the box's nearest point, where the
        // leader ends. A spot at (100, 100) and a box from (110, 90) to (140, 96) give (110, 96).
        const double x = std::clamp(requests[i].x, box.left, box.right);
        const double y = std::clamp(requests[i].y, box.top, box.bottom);
        cairo_move_to(cr_, requests[i].x, requests[i].y);
        cairo_line_to(cr_, x, y);
        cairo_stroke(cr_);
      }
      setColour(cr_, colour::text);
      // The baseline sits a fifth of the size, 1.2 points, above the box's bottom, to leave room
      // for descenders.
      cairo_move_to(cr_, box.left, box.bottom - labelSize * 0.2);
      cairo_show_text(cr_, texts[i].c_str());
    }
    return leftOut;
  }

  void scaleBar() {
    const Box& box = frame_.box();
    const Area& area = frame_.area();
    // Mercator's scale grows away from the equator, so the bar is true at the area's middle
    // latitude and only near enough elsewhere.
    const double latitude = (area.south + area.north) / 2;
    const double perMile = frame_.unitsPerNauticalMileAt(latitude);
    // The bar may take up to a quarter of the frame's width. A frame 540 wide at 10 points to the
    // mile allows 13.5 miles, so the bar shows 10 and is 100 points long.
    const double miles = scaleBarNmWithin((box.right - box.left) / 4 / perMile);
    const double length = miles * perMile;
    // The 30 points at the right leave room for the last figure, which is centred on the bar's
    // end. The white ground runs 6 points past the frame, and the clip trims it there.
    const double x = box.right - length - 30;
    const double y = box.bottom - 14;
    cairo_set_source_rgba(cr_, 1, 1, 1, 0.8);
    cairo_rectangle(cr_, x - 4, y - 10, length + 40, 20);
    cairo_fill(cr_);
    // The first half is dark and the second white, each outlined, so that the bar's middle can be
    // read off as well.
    for (int half = 0; half < 2; ++half) {
      cairo_rectangle(cr_, x + half * length / 2, y, length / 2, 3);
      half == 0 ? setColour(cr_, colour::text) : cairo_set_source_rgb(cr_, 1, 1, 1);
      cairo_fill_preserve(cr_);
      setColour(cr_, colour::text);
      cairo_set_line_width(cr_, 0.4);
      cairo_stroke(cr_);
    }
    setFont(cr_, 6);
    char text[32];
    // %g drops needless zeros: 0.5 gives "0.5 nm" and 10 gives "10 nm".
    std::snprintf(text, sizeof text, "%g nm", miles);
    drawText(cr_, x, y - 2, "0", Anchor::middle);
    drawText(cr_, x + length, y - 2, text, Anchor::middle);
  }

  void northArrow() {
    const Box& box = frame_.box();
    const double x = box.right - 16;
    const double y = box.top + 16;
    cairo_set_source_rgba(cr_, 1, 1, 1, 0.8);
    cairo_rectangle(cr_, x - 9, y - 4, 18, 30);
    cairo_fill(cr_);
    setColour(cr_, colour::text);
    // The tip comes first, at the top since y grows downward; the point at y + 18 notches the
    // base. One arrow serves the whole map because Mercator's meridians all run straight up the
    // page.
    cairo_move_to(cr_, x, y + 2);
    cairo_line_to(cr_, x + 5, y + 22);
    cairo_line_to(cr_, x, y + 18);
    cairo_line_to(cr_, x - 5, y + 22);
    cairo_close_path(cr_);
    cairo_fill(cr_);
    setFont(cr_, 7, true);
    drawText(cr_, x, y + 1, "N", Anchor::middle);
  }

  void frameLine() {
    const Box& box = frame_.box();
    setColour(cr_, colour::text);
    cairo_set_line_width(cr_, 0.8);
    cairo_rectangle(cr_, box.left, box.top, box.right - box.left, box.bottom - box.top);
    cairo_stroke(cr_);
  }

  // The legend's entries in columns under the map, then the file's name and
  // date.
  void legend(std::size_t leftOut) {
    // A text and the function that draws its sample around a given point. The functions are kept
    // until the columns are laid out and called further down.
    struct Entry {
      std::string text;
      std::function<void(Point2)> mark;
    };
    std::vector<Entry> entries;
    for (const auto& [type, name] : legendSpotTypes(content_.spots)) {
      // The sample is drawn after this loop has ended, so the lambda holds its own copy of the
      // type rather than a reference to the loop's pair.
      const std::int16_t spotType = type;
      entries.push_back({name, [this, spotType](Point2 at) {
                           drawSymbol(cr_, symbolForSpotType(spotType), at, symbolRadius);
                         }});
    }
    // An entry for a typo, a second crossing, a fix or a known spot appears only where the content
    // has one. The chart centre's entry is unconditional, as sector() is.
    const bool anyTypo = std::any_of(content_.spots.begin(), content_.spots.end(),
                                     [](const Spot& s) { return s.typo; });
    const bool anyOther = std::any_of(content_.fixes.begin(), content_.fixes.end(),
                                      [](const FixMark& f) { return f.otherCrossing.has_value(); });
    if (!content_.fixes.empty()) {
      entries.push_back({"LORAN fix: 95% error ellipse", [this](Point2 at) {
                           cairo_new_path(cr_);
                           cairo_save(cr_);
                           cairo_translate(cr_, at.x, at.y);
                           cairo_scale(cr_, 6, 3.5);
                           cairo_arc(cr_, 0, 0, 1, 0, 2 * std::numbers::pi);
                           cairo_restore(cr_);
                           setColour(cr_, colour::ellipse, 0.12);
                           cairo_fill_preserve(cr_);
                           setColour(cr_, colour::ellipse);
                           cairo_set_line_width(cr_, 0.5);
                           cairo_stroke(cr_);
                         }});
    }
    if (anyOther) {
      entries.push_back({"second crossing of the lines", [this](Point2 at) {
                           setColour(cr_, colour::otherCrossing);
                           cairo_set_line_width(cr_, 0.8);
                           drawCross(cr_, at, 2.5);
                         }});
    }
    if (anyTypo) {
      entries.push_back({"TYPO?: position and fix disagree", [this](Point2 at) {
                           setColour(cr_, colour::typo);
                           cairo_set_line_width(cr_, 0.9);
                           // Smaller than the 6 points used on the map: at 4.5 the ring is 9
                           // across and fits the rows, which are 11 apart.
                           drawRing(cr_, at, symbolRadius + 1.5);
                         }});
    }
    if (!content_.known.empty()) {
      entries.push_back({"known spot of the calibration", [this](Point2 at) {
                           setColour(cr_, colour::known);
                           cairo_set_line_width(cr_, 0.8);
                           drawRing(cr_, at, symbolRadius + 1);
                         }});
    }
    entries.push_back({"chart centre, printed chart's sector", [this](Point2 at) {
                         setColour(cr_, colour::sector);
                         cairo_set_line_width(cr_, 0.6);
                         drawRing(cr_, at, 2.5);
                         drawCross(cr_, at, 1.8);
                       }});
    // Measured from the frame itself, not from the room, so the legend moves up with a map that is
    // lower than its room.
    const double top = frame_.box().bottom + 12;
    const double columnWidth = 150;
    // Upright Letter has 540 / 150 = 3.6, so 3 columns; turned, 720 / 150 = 4.8, so 4. At least
    // one is kept, since the remainder below divides by it.
    const int columns = std::max(1, static_cast<int>((page_.width - 2 * margin) / columnWidth));
    setFont(cr_, 7);
    for (std::size_t i = 0; i < entries.size(); ++i) {
      // Entries fill row by row: with 3 columns, entry 4 goes to column 1 of row 1, at x = 186 and
      // 11 points below the first row.
      const double x = margin + static_cast<double>(static_cast<int>(i) % columns) * columnWidth;
      const double y = top + static_cast<double>(static_cast<int>(i) / columns) * 11;
      entries[i].mark({x + 6, y - 2.5});
      // The sample has left its own colour on the context, so the text's is set again for each
      // entry.
      setColour(cr_, colour::text);
      setFont(cr_, 7);
      drawText(cr_, x + 16, y, entries[i].text, Anchor::left);
    }
    std::string footer = content_.fileName;
    if (!content_.dateText.empty()) {
      footer += ", " + content_.dateText;
    }
    footer += ". Coastline: GSHHG, full resolution, through GMT. Mercator.";
    if (leftOut > 0) {
      footer += " " + std::to_string(leftOut) + (leftOut == 1 ? " label" : " labels") +
                " left out for room.";
    }
    setColour(cr_, colour::text);
    setFont(cr_, 7);
    // The footer hangs from the page's bottom edge, 32 points above it, however low the map or
    // long the legend.
    drawText(cr_, margin, page_.height - margin + 4, footer, Anchor::left);
  }

  cairo_t* cr_;
  // References, not copies: the caller's content and coastline must stay alive until draw()
  // returns.
  const MapContent& content_;
  const Coastline& coastline_;
  Size page_;
  MapFrame frame_;
};

// cairo hands over the file in pieces, so each call appends; `closure` is the string given when
// the stream was opened.
cairo_status_t appendTo(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// Lets unique_ptr release cairo's objects on each way out. A context is always declared after its
// surface here and so goes first.
struct SurfaceGone {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct ContextGone {
  void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceGone>;
using Context = std::unique_ptr<cairo_t, ContextGone>;

}  // namespace

std::variant<PageReport, std::string> drawMapPage(const MapContent& content, const Area& area,
                                                  const Coastline& coastline,
                                                  const PageSettings& settings, std::string& out) {
  // Emptied first because appendTo only adds; a string used before would otherwise keep its old
  // bytes in front of the new file.
  out.clear();
  const Size page = paperSize(settings.paper, landscapeFor(area, settings.paper));
  PageReport report;
  cairo_status_t status = CAIRO_STATUS_SUCCESS;
  if (settings.format == PageFormat::png) {
    // The context is scaled, so PageDrawing works in points here too. At 150 dpi the scale is
    // 2.083 and upright Letter becomes 1275 by 1650 pixels. A dpi out of range is drawn at the
    // nearest limit.
    const double scale = std::clamp(settings.dpi, fewestDpi, mostDpi) / pointsPerInch;
    const Surface surface(cairo_image_surface_create(
        CAIRO_FORMAT_RGB24, static_cast<int>(std::lround(page.width * scale)),
        static_cast<int>(std::lround(page.height * scale))));
    status = cairo_surface_status(surface.get());
    // An image too large for memory shows here, before any drawing. Later errors stay on the
    // context, whose calls then do nothing, so one look after draw() is enough.
    if (status == CAIRO_STATUS_SUCCESS) {
      const Context cr(cairo_create(surface.get()));
      cairo_scale(cr.get(), scale, scale);
      report = PageDrawing(cr.get(), content, area, coastline, page).draw();
      status = cairo_status(cr.get());
    }
    if (status == CAIRO_STATUS_SUCCESS) {
      status = cairo_surface_write_to_png_stream(surface.get(), appendTo, &out);
    }
  } else {
    // The surface writes into `out` while it is drawn on and when it is finished, so `out` has to
    // outlive it.
    Surface surface(
        settings.format == PageFormat::pdf
            ? cairo_pdf_surface_create_for_stream(appendTo, &out, page.width, page.height)
            : cairo_svg_surface_create_for_stream(appendTo, &out, page.width, page.height));
    if (settings.format == PageFormat::pdf) {
      cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE,
                                     content.title.c_str());
      cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATOR, "qvwaypoints");
      // No dates: the same map gives the same bytes.
      cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATE_DATE, "");
      cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_MOD_DATE, "");
    } else {
      // States the SVG's size in points, so that it prints at the paper's true size like the PDF.
      cairo_svg_surface_set_document_unit(surface.get(), CAIRO_SVG_UNIT_PT);
    }
    {
      // The inner block destroys the context before the surface is finished. Its status is read
      // first, as it goes with the context.
      const Context cr(cairo_create(surface.get()));
      report = PageDrawing(cr.get(), content, area, coastline, page).draw();
      status = cairo_status(cr.get());
    }
    cairo_surface_finish(surface.get());
    // Finishing writes the rest of the file, so only now can the surface tell of a failed write.
    // An error from the drawing itself is kept as the earlier cause.
    if (status == CAIRO_STATUS_SUCCESS) {
      status = cairo_surface_status(surface.get());
    }
  }
  if (status != CAIRO_STATUS_SUCCESS) {
    // Whatever reached `out` is a page cut short.
    out.clear();
    return std::string("cannot draw the page: ") + cairo_status_to_string(status);
  }
  return report;
}

}  // namespace qvchart::map
