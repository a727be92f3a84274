#pragma once

#include <vector>

#include "chart/chart_screen.h"
#include "chart/chart_table.h"

namespace qvchart::testing_support {

// A chart run's screen that keeps what the run shows on it and answers the
// run's polls as the test says: the run's side of the screen, without a
// console.
class FakeChartScreen : public chart::ChartScreen {
 public:
  // One row status as the run showed it.
  struct ShownRow {
    int number = 0;
    chart::ChartRow row;
    chart::PrintedRuns runs;

    friend bool operator==(const ShownRow&, const ShownRow&) = default;
  };

  // The poll (1-based) that asks to cut the page short; no poll does when 0.
  explicit FakeChartScreen(int cutAtPoll = 0) : cutAtPoll_(cutAtPoll) {}

  void showBuildingNotice() override { ++buildingNotices; }
  bool cutsPageShort() override { return ++polls == cutAtPoll_; }
  void showRowStatus(int number, const chart::ChartRow& row,
                     const chart::PrintedRuns& runs) override {
    shownRows.push_back({number, row, runs});
  }
  void showMapError() override { ++mapErrors; }

  int buildingNotices = 0;
  int polls = 0;
  std::vector<ShownRow> shownRows;
  int mapErrors = 0;

 private:
  int cutAtPoll_;
};

}  // namespace qvchart::testing_support
