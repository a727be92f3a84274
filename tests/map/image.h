#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/png_pixels.h"

// A PNG decoded by cairo, for reading its size and colours.
namespace qvchart::map::testing {

struct Rgb {
  int r = 0;
  int g = 0;
  int b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

class Image {
 public:
  // An empty image (0 x 0) for bytes that are not a PNG.
  explicit Image(std::string_view png) {
    const auto pixels = testing_support::decodedPng(
        {reinterpret_cast<const unsigned char*>(png.data()), png.size()});
    if (pixels) {
      width_ = pixels->width;
      height_ = pixels->height;
      pixels_ = pixels->argb;
    }
  }

  int width() const { return width_; }
  int height() const { return height_; }
  Rgb at(int x, int y) const {
    const std::uint32_t p = pixels_[static_cast<std::size_t>(y * width_ + x)];
    return {static_cast<int>(p >> 16 & 255), static_cast<int>(p >> 8 & 255),
            static_cast<int>(p & 255)};
  }
  // How many pixels have exactly this colour.
  std::size_t count(Rgb colour) const {
    std::size_t n = 0;
    for (int y = 0; y < height_; ++y) {
      for (int x = 0; x < width_; ++x) {
        n += at(x, y) == colour;
      }
    }
    return n;
  }

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<std::uint32_t> pixels_;
};

// "#efe6cf" as its channels.
inline Rgb rgbOf(std::string_view hex) {
  auto channel = [&](std::size_t at) {
    return std::stoi(std::string(hex.substr(at, 2)), nullptr, 16);
  };
  return {channel(1), channel(3), channel(5)};
}

}  // namespace qvchart::map::testing
