// Positions for any time differences of any pair held, from any start.
// Input: one byte choosing the chain and its two secondaries, one byte of
// settings, then three pairs of 8-byte numbers (missing bytes are zero): the
// two time differences and the start's latitude and longitude. With the
// settings' low bit clear, the numbers are taken as IEEE doubles as they
// stand (NaN, infinities, huge values); with it set, their high 32 bits are
// a fraction of the pair's range and of the chain's reach around the master,
// so that most inputs are time differences a receiver could read.
//
// Invariants:
//   - the inverse returns (libFuzzer's timeout catches a hang);
//   - a fix is a position within reach of the three stations whose time
//     differences agree with the input to 0.001 us; so is an ambiguous fix's
//     other crossing, which lies apart from the fix;
//   - a refusal says why.
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <variant>

#include "invariant.h"
#include "loran/fix.h"
#include "loran/time_difference.h"

namespace {

using namespace qvchart::loran;
using qvchart::fuzz::require;

constexpr double agreementUs = 0.001;

double numberAt(const std::uint8_t* data, std::size_t size, std::size_t offset) {
  std::array<std::uint8_t, 8> bytes{};
  if (offset < size) {
    std::memcpy(bytes.data(), data + offset, std::min<std::size_t>(8, size - offset));
  }
  double value = 0;
  std::memcpy(&value, bytes.data(), sizeof value);
  return value;
}

double fractionAt(const std::uint8_t* data, std::size_t size, std::size_t offset) {
  std::array<std::uint8_t, 4> bytes{};
  if (offset < size) {
    std::memcpy(bytes.data(), data + offset, std::min<std::size_t>(4, size - offset));
  }
  std::uint32_t value = 0;
  std::memcpy(&value, bytes.data(), sizeof value);
  return static_cast<double>(value) / 4294967295.0;
}

StationPair choosePair(std::uint8_t choice) {
  const auto all = builtInStations().chains();
  const Chain& chain = all[choice % all.size()];
  const std::size_t n = chain.secondaries.size();
  const std::size_t first = (choice / all.size()) % n;
  const std::size_t second = (first + 1 + (choice / all.size() / n) % (n - 1)) % n;
  return {{&chain, &chain.secondaries[first]}, {&chain, &chain.secondaries[second]}};
}

void requireReads(const StationPair& pair, TimeDifferences measured, Position p) {
  require(isPosition(p), "a fix off the earth");
  const auto tds = timeDifferencesAt(pair, p);
  require(tds.has_value(), "no time differences at a fix");
  require(std::abs(tds->firstUs - measured.firstUs) <= agreementUs &&
              std::abs(tds->secondUs - measured.secondUs) <= agreementUs,
          "a fix that does not read the time differences");
  for (const Position s :
       {pair.first.chain->master.position, pair.first.secondary->station.position,
        pair.second.secondary->station.position}) {
    require(geodesicDistanceMetres(p, s) <= reachMetres, "a fix beyond reach");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) {
    return 0;
  }
  const StationPair pair = choosePair(data[0]);
  const bool inRange = (data[1] & 1) != 0;
  TimeDifferences measured;
  Position start;
  if (inRange) {
    const auto within = [&](const StationId& id, std::size_t offset) {
      const double b = baselineLengthUs(id);
      return id.secondary->emissionDelayUs - b + 2 * b * fractionAt(data, size, offset);
    };
    measured = {within(pair.first, 2), within(pair.second, 10)};
    const Position master = pair.first.chain->master.position;
    start = {master.latitudeDeg + 40 * (fractionAt(data, size, 18) - 0.5),
             master.longitudeDeg + 60 * (fractionAt(data, size, 26) - 0.5)};
  } else {
    measured = {numberAt(data, size, 2), numberAt(data, size, 10)};
    start = {numberAt(data, size, 18), numberAt(data, size, 26)};
  }
  const auto result = fixFromTimeDifferences(pair, measured, start);
  if (const Fix* fix = std::get_if<Fix>(&result)) {
    requireReads(pair, measured, fix->position);
    if (fix->otherCrossing) {
      requireReads(pair, measured, *fix->otherCrossing);
      require(geodesicDistanceMetres(fix->position, *fix->otherCrossing) > 1.0,
              "an ambiguous fix whose two crossings are one");
    }
  } else {
    require(!std::get<FixError>(result).message.empty(), "a refusal without a reason");
  }
  return 0;
}
