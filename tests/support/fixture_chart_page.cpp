#include "tests/support/fixture_chart_page.h"

#include <cstring>
#include <random>
#include <string>

namespace qvchart::preview::fixture {

namespace {

void appendSegment(Bytes& out, int count, std::uint8_t column) {
  out.insert(out.end(), {0x1b, 0x4c, static_cast<std::uint8_t>(count % 256),
                         static_cast<std::uint8_t>(count / 256)});
  out.insert(out.end(), static_cast<std::size_t>(count), column);
}

void appendLineEnd(Bytes& out) {
  out.insert(out.end(), {0x0d, 0x0a});
}

void appendPadded(Bytes& out, const char* left, int column, const char* right) {
  appendText(out, left);
  out.insert(out.end(), static_cast<std::size_t>(column - 1) - std::strlen(left), ' ');
  appendText(out, right);
  appendLineEnd(out);
}

}  // namespace

void appendText(Bytes& out, const char* text) {
  out.insert(out.end(), text, text + std::strlen(text));
}

Bytes emptyLines(int count) {
  Bytes out;
  for (int line = 0; line < count; ++line) {
    appendLineEnd(out);
  }
  return out;
}

void appendChartRow(Bytes& out, const ChartRow& row) {
  out.insert(out.end(), {0x1b, 0x4c, static_cast<std::uint8_t>(row.west % 256),
                         static_cast<std::uint8_t>(row.west / 256), 0x03, 0x03});
  out.insert(out.end(), static_cast<std::size_t>(row.west - 2), 0x00);
  appendSegment(out, 3, row.mark != 0 ? 0x07 : 0x00);
  int sea = row.sea;
  if (row.mark != 0 && sea >= 61) {
    std::string label = " " + std::to_string(row.mark) + " ";
    out.insert(out.end(), {0x1b, 0x53, 0x01});
    appendText(out, label.c_str());
    out.insert(out.end(), {0x1b, 0x54});
    sea -= 12 * static_cast<int>(label.size());
  }
  appendSegment(out, sea, 0x00);
  appendSegment(out, row.shore, 0x03);
  appendSegment(out, row.inner, 0x00);
  appendSegment(out, row.land, 0x03);
  appendSegment(out, 2, 0x03);
  appendLineEnd(out);
}

void appendRuleLine(Bytes& out) {
  appendSegment(out, 952, 0x03);
  appendLineEnd(out);
}

ChartRow fixtureRow(int row) {
  int swing = row % 100 < 50 ? row % 100 : 100 - row % 100;
  ChartRow runs{200 + 6 * swing, 392, 10, 31, 0, 0};
  runs.land = 947 - runs.west - runs.sea - runs.shore - runs.inner;
  runs.mark = row == 50 ? 7 : row == 150 ? 12 : row == 250 ? 123 : 0;
  return runs;
}

Bytes chartPageStream() {
  Bytes out;
  appendLineEnd(out);
  appendLineEnd(out);
  appendPadded(out, "CHART OF ALL WAYPOINTS", 66, "DATE: 12-23-26");
  out.insert(out.end(), {0x1b, 0x35, 0x00, 0x1b, 0x41, 0x02});
  appendRuleLine(out);
  for (int row = 1; row <= chartRows; ++row) {
    appendChartRow(out, fixtureRow(row));
  }
  appendRuleLine(out);
  out.insert(out.end(), {0x1b, 0x41, 0x0c});
  appendLineEnd(out);
  appendPadded(out, "VESSEL: SEA QUEEN", 61, "CAPTAIN: J. DOE");
  appendPadded(out, "REGISTRATION: FL1234AB", 55, "VHF CALL SIGN: WXY1234");
  out.push_back(0x8c);
  appendLineEnd(out);
  return out;
}

Bytes overdrawnStream(Overdraw kind, std::size_t bytes) {
  Bytes line;
  if (kind == Overdraw::overprintedText) {
    line.assign(80, 'W');
  } else {
    line = {0x1b, 0x4c, 0xc0, 0x03};  // 960 columns
    std::mt19937 random(20261225);
    for (int column = 0; column < 960; ++column) {
      line.push_back(static_cast<std::uint8_t>(random()));
    }
  }
  line.push_back(0x0d);
  if (kind == Overdraw::imageLineAfterLine) {
    line.push_back(0x0a);
  }
  Bytes out{0x1b, 0x41, static_cast<std::uint8_t>(kind == Overdraw::imageLineAfterLine ? 8 : 0)};
  while (out.size() < bytes) {
    out.insert(out.end(), line.begin(), line.end());
  }
  return out;
}

}  // namespace qvchart::preview::fixture
