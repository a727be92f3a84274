#include "map/symbols.h"

#include <cmath>
#include <numbers>

namespace qvchart::map {
namespace {

template <int N>
std::array<Point2, N> regular(double startDeg) {
  std::array<Point2, N> points{};
  for (int i = 0; i < N; ++i) {
    const double angle = (startDeg + 360.0 * i / N) * std::numbers::pi / 180;
    points[static_cast<std::size_t>(i)] = {std::cos(angle), std::sin(angle)};
  }
  return points;
}

const auto circle = regular<16>(0);
const auto triangleUp = regular<3>(90);
const auto triangleDown = regular<3>(-90);
const auto square = regular<4>(45);
const auto diamond = regular<4>(0);
constexpr std::array<Point2, 10> star = {{{0, 1},
                                          {0.235, 0.324},
                                          {0.951, 0.309},
                                          {0.380, -0.124},
                                          {0.588, -0.809},
                                          {0, -0.4},
                                          {-0.588, -0.809},
                                          {-0.380, -0.124},
                                          {-0.951, 0.309},
                                          {-0.235, 0.324}}};
// A wreck: a cross of two bars.
constexpr std::array<Point2, 12> cross = {{{-0.3, 1},
                                           {0.3, 1},
                                           {0.3, 0.3},
                                           {1, 0.3},
                                           {1, -0.3},
                                           {0.3, -0.3},
                                           {0.3, -1},
                                           {-0.3, -1},
                                           {-0.3, -0.3},
                                           {-1, -0.3},
                                           {-1, 0.3},
                                           {-0.3, 0.3}}};
// A buoy: a pentagon standing on its point.
const auto buoy = regular<5>(-90);
const auto dot = regular<8>(0);

// clang-format off
const std::array<Symbol, 9> symbols = {{
  {"depression",  circle,       "#2e86c1", "#1b4f72"},  // 1
  {"dropoff",     triangleDown, "#117a65", "#0b5345"},  // 2
  {"rocks",       triangleUp,   "#a04000", "#6e2c00"},  // 3
  {"undercut",    square,       "#7d3c98", "#4a235a"},  // 4
  {"inlet",       diamond,      "#17a589", "#0e6655"},  // 5
  {"landmark",    star,         "#b7950b", "#7d6608"},  // 6
  {"obstruction", cross,        "#566573", "#212f3d"},  // 7 (a wreck)
  {"navaid",      buoy,         "#cb4335", "#78281f"},  // 8
  {"spot",        dot,          "#5d6d7e", "#283747"},  // any other number
}};
// clang-format on

}  // namespace

const Symbol& symbolForSpotType(std::int16_t spotType) {
  if (spotType >= 1 && spotType <= 8) {
    return symbols[static_cast<std::size_t>(spotType - 1)];
  }
  return symbols.back();
}

std::span<const Symbol> spotSymbols() {
  return symbols;
}

std::size_t symbolIndex(std::int16_t spotType) {
  return static_cast<std::size_t>(&symbolForSpotType(spotType) - symbols.data());
}

}  // namespace qvchart::map
