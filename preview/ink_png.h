#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace qvchart::preview {

// An 8-bit ink coverage image (0 bare paper, 255 full ink), rows of stride
// bytes, as a grey-scale PNG of black ink on white paper: 8-bit grey, a white
// background chunk, libpng's default filtering and compression. Throws
// base::FatalError if libpng fails.
std::vector<std::uint8_t> inkPng(std::span<const std::uint8_t> coverage, int width, int height,
                                 int stride);

}  // namespace qvchart::preview
