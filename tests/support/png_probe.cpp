#include "tests/support/png_probe.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "tests/support/png_pixels.h"

namespace qvchart::preview::fixture {

PngProbe::PngProbe(const std::vector<std::uint8_t>& png) {
  const auto pixels = testing_support::decodedPng(png);
  if (!pixels) {
    throw std::runtime_error("not a PNG");
  }
  width_ = pixels->width;
  height_ = pixels->height;
  grey_.resize(pixels->argb.size());
  for (std::size_t i = 0; i < grey_.size(); ++i) {
    const std::uint32_t pixel = pixels->argb[i];
    const unsigned sum = ((pixel >> 16) & 0xff) + ((pixel >> 8) & 0xff) + (pixel & 0xff);
    grey_[i] = static_cast<std::uint8_t>(sum / 3);
  }
}

PngProbe PngProbe::fromFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    throw std::runtime_error(path + " cannot be opened");
  }
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  return PngProbe(bytes);
}

std::uint8_t PngProbe::grey(int x, int y) const {
  return grey_[static_cast<std::size_t>(y * width_ + x)];
}

bool PngProbe::dark(int x, int y) const {
  return grey(x, y) < 128;
}

double PngProbe::darkShare(int x0, int y0, int x1, int y1) const {
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  x1 = std::min(x1, width_);
  y1 = std::min(y1, height_);
  if (x1 <= x0 || y1 <= y0) {
    return 0;
  }
  long count = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      count += dark(x, y) ? 1 : 0;
    }
  }
  return static_cast<double>(count) / (static_cast<double>(x1 - x0) * (y1 - y0));
}

PngProbe::Box PngProbe::darkBox(int x0, int y0, int x1, int y1) const {
  Box box{x1, y1, -1, -1};
  for (int y = std::max(y0, 0); y < std::min(y1, height_); ++y) {
    for (int x = std::max(x0, 0); x < std::min(x1, width_); ++x) {
      if (dark(x, y)) {
        box.left = std::min(box.left, x);
        box.top = std::min(box.top, y);
        box.right = std::max(box.right, x);
        box.bottom = std::max(box.bottom, y);
      }
    }
  }
  return box;
}

}  // namespace qvchart::preview::fixture
