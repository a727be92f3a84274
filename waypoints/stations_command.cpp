#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/number_parsing.h"
#include "formats/number_text.h"
#include "loran/station_file.h"
#include "waypoints/command_shared.h"
#include "waypoints/help_text.h"

// stations: the station table in use, as the station file it can be read from.
namespace qvchart::waypoints {
namespace {

struct StationsOptions {
  StationOptions stations;
  std::vector<std::string_view> files;  // the GRI, if given
};

constexpr std::string_view summary = "the LORAN-C chains' stations as CSV";

constexpr auto stationsHelpText = joinedText(
    "usage: qvwaypoints stations [--stations FILE] [GRI]\n"
    "\n"
    "Prints the LORAN-C stations of every chain held, or of the chain GRI (7980), as\n"
    "CSV with the header\n"
    "\n"
    "  chain,station,name,latitude,longitude,emission_delay_us,coding_delay_us\n"
    "\n"
    "chain the GRI, station the letter (M the master, then V to Z), latitude and\n"
    "longitude decimal degrees WGS 84, east positive, the delays microseconds (the\n"
    "master's emission delay 0, its coding delay empty). --stations and the commands\n"
    "that take a pair read a file in this form (see qvwaypoints(1)).\n"
    "\n",
    stationsOptionHelp);
constexpr std::string_view help = textOf(stationsHelpText);

void declareOptions(cli::ArgumentParser& parser, StationsOptions& options) {
  stationsOption(parser, options.stations);
}

int runStations(const StationsOptions& options, std::ostream& out, std::ostream&) {
  if (options.files.size() > 1) {
    throw cli::UsageError{"takes at most one GRI, got " + std::to_string(options.files.size())};
  }
  const loran::StationTable& table = stationsOf(options.stations);
  std::span<const loran::Chain> chains = table.chains();
  if (!options.files.empty()) {
    const std::optional<double> gri = formats::parseNumber(options.files[0]);
    const loran::Chain* chain =
        gri && *gri >= 1000 && *gri <= 9999 && *gri == static_cast<int>(*gri)
            ? table.chain(static_cast<int>(*gri))
            : nullptr;
    if (!chain) {
      std::vector<std::string> held;
      for (const loran::Chain& c : table.chains()) {
        held.push_back(std::to_string(c.gri));
      }
      throw cli::UsageError{"no chain " + std::string(options.files[0]) +
                            " is held; the chains are " + formats::joined(held, " and ")};
    }
    chains = std::span<const loran::Chain>(chain, 1);
  }
  out << loran::stationFileText(chains);
  return cli::exitSuccess;
}

}  // namespace

extern const Command stationsCommand{"stations", "[GRI]", constantText<summary>, constantText<help>,
                                     parsedAndRun<StationsOptions, declareOptions, runStations>};

}  // namespace qvchart::waypoints
