#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace qvchart::testing_support {

// The parts one after another, for printer streams and expectations built
// piece by piece.
inline std::vector<std::uint8_t> concat(std::initializer_list<std::vector<std::uint8_t>> parts) {
  std::vector<std::uint8_t> all;
  for (const std::vector<std::uint8_t>& part : parts) {
    all.insert(all.end(), part.begin(), part.end());
  }
  return all;
}

}  // namespace qvchart::testing_support
