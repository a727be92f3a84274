#include "chart/chart_run.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <span>
#include <vector>

#include "chart/chart_table.h"
#include "data/waypoint_record.h"

namespace qvchart::chart {
namespace {

TEST(LastPageOfChartOfAll, IsTheRecordCountRoundedHalfToEvenUpToTheHighestPage) {
  const struct {
    double recordCount;
    std::int16_t lastPage;
  } cases[] = {
      // clang-format off
      {0,              0},
      {2.34375,        2},
      {2.5,            2},
      {1.5,            2},
      {2.578125,       3},
      {3.5,            4},
      {32766.5,        32766},
      {32767,          32767},
      {32767.5,        32767},
      {65536,          32767},
      // clang-format on
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lastPageOfChartOfAll(c.recordCount), c.lastPage) << "record count " << c.recordCount;
  }
}

// Records over and around the chart, with every way of being left out and
// positions that give no heading, more than two blocks' worth.
std::vector<data::RecordBytes> mixedRecords(std::size_t count) {
  std::mt19937 random(1503);
  std::uniform_real_distribution<double> minutes(0, 59.99);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<data::RecordBytes> records;
  for (std::size_t i = 0; i < count; ++i) {
    data::WaypointRecord record;
    record.latitude = 27 + std::floor(minutes(random)) / 100;
    record.longitude = 82.3 + std::floor(minutes(random)) / 100 + (i % 2 == 1 ? 0.4 : 0.0);
    record.code = i % 37 == 0 ? "C    " : (i % 41 == 0 ? "xC   " : "cAB  ");
    record.spotType = i % 43 == 0 ? data::navigationAidSpotType : 1;
    if (i % 97 == 0) {
      record.latitude = nan;
    } else if (i % 101 == 0) {
      record.latitude = -27.4904;  // about the chart centre's antipode
      record.longitude = 262.4542;
    } else if (i % 103 == 0) {
      record.latitude = geo::chartCentreLatitude;
      record.longitude = geo::chartCentreLongitude;
    }
    records.push_back(data::encodeWaypoint(record));
  }
  return records;
}

TEST(ChartOfAll, ReadInBlocksGivesWhatOneRecordAtATimeGives) {
  const std::vector<data::RecordBytes> records = mixedRecords(1300);
  for (const std::size_t lastPage :
       {std::size_t{0}, std::size_t{1}, std::size_t{512}, std::size_t{513}, records.size()}) {
    SCOPED_TRACE(lastPage);
    ChartTable blocks = builtInChartTable();
    const std::vector<Verdict> verdicts =
        chartOfAll(blocks, static_cast<std::int16_t>(lastPage),
                   [&records](std::int16_t firstPage, std::span<data::RecordBytes> block) {
                     for (std::size_t i = 0; i < block.size(); ++i) {
                       block[i] = records.at(static_cast<std::size_t>(firstPage - 1) + i);
                     }
                   });

    ChartTable one = builtInChartTable();
    const geo::Origin centre = chartCentre();
    std::vector<Verdict> expected;
    for (std::size_t i = 0; i < lastPage; ++i) {
      const auto page = static_cast<std::int16_t>(i + 1);
      expected.push_back(
          placeMeasured(one, measureForChartOfAll(centre, page, data::decodeWaypoint(records[i]))));
    }
    ASSERT_EQ(verdicts.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      ASSERT_EQ(verdicts[i], expected[i]) << "page " << i + 1;
    }
    EXPECT_EQ(blocks, one);
  }
}

}  // namespace
}  // namespace qvchart::chart
