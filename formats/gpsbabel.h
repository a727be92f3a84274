#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "formats/datum.h"
#include "formats/export_notes.h"
#include "formats/record_source.h"

// gpsbabel (Debian package gpsbabel), the converter between GPX and the
// files of plotters and GPS units, run as a program: qvwaypoints reads and
// writes GPX through it and knows none of its formats but by what it lists
// (`gpsbabel -^3`) and by what a file written in one reads back as. Every run
// has a time limit and runs in a process group of its own, in a private
// folder (process::ScratchFolder), ended and removed on every failure and
// every ending signal. Its failures throw base::FatalError with what it
// said, or, where it cannot be started, the package to install.
namespace qvchart::formats {

// How long one run of gpsbabel may take unless told: generous, as the
// largest waypoint file takes it some 20 s to write as Garmin's gdb.
inline constexpr std::chrono::seconds defaultGpsbabelTimeLimit{300};

// A format as gpsbabel lists it.
struct GpsbabelFormat {
  std::string name;                     // "humminbird"
  std::vector<std::string> extensions;  // "hwr"; lower case, without the dot
  std::string description;              // "Humminbird waypoints and routes (.hwr)"
  bool readsWaypoints = false;
  bool writesWaypoints = false;
};

// Every file format gpsbabel lists (`gpsbabel -^3`), in its order.
std::vector<GpsbabelFormat> gpsbabelFormats(std::chrono::milliseconds timeLimit);

// The format as messages name it: the first word of its description and its
// files' ending ("Humminbird .hwr", "Garmin .gdb"), or the description alone
// where it lists no ending.
std::string gpsbabelFormatTitle(const GpsbabelFormat& format);

// What a format named to gpsbabel is used for.
enum class GpsbabelUse { reading, writing };

// The format gpsbabel lists as `name` ("lowranceusr", options after a
// comma aside) where it reads (`use`) or writes waypoints in it; else why it
// cannot take it: it lists no such format, or none it reads or writes
// waypoints in. Throws base::FatalError where gpsbabel cannot be run.
std::variant<GpsbabelFormat, std::string> gpsbabelListing(std::string_view name, GpsbabelUse use,
                                                          std::chrono::milliseconds timeLimit);

// The format gpsbabel lists for files whose names end in `extension` (lower
// case, without the dot), among those that read or write waypoints: the
// only one, else the one whose description names the ending (".loc":
// Geocaching.com's, not EasyGPS's binary one); nothing where none or several
// do.
std::optional<GpsbabelFormat> gpsbabelFormatOfExtension(std::string_view extension,
                                                        std::chrono::milliseconds timeLimit);

// The GPX that gpsbabel makes of `file`, read as the format `name`;
// `shownAs` is the source as messages name it.
std::string gpsbabelToGpx(const std::filesystem::path& file, std::string_view name,
                          std::string_view shownAs, std::chrono::milliseconds timeLimit);

// The same for a source that is no regular file (standard input, a FIFO),
// whose `bytes` are handed to gpsbabel in a private file, as formats that
// seek need.
std::string gpsbabelBytesToGpx(std::string_view bytes, std::string_view name,
                               std::string_view shownAs, std::chrono::milliseconds timeLimit);

// An export to a plotter's file.
struct PlotterTarget {
  std::string_view format;      // gpsbabel's name, options after a comma
  std::string_view shownAs;     // the target as messages name it
  std::string_view sourceName;  // the waypoint file, as messages name it
  Datum datum = Datum::wgs84;
  std::chrono::milliseconds timeLimit = defaultGpsbabelTimeLimit;
  // --name-length: every name shortened and made unique in this many
  // characters before gpsbabel sees it.
  std::optional<std::size_t> nameLength;
  // The format as gpsbabel lists it, where the command has asked already;
  // else gpsbabel is asked here.
  const GpsbabelFormat* listed = nullptr;
};

// Writes the records through gpsbabel as the target's format and copies the
// file to `out`, to be put in place of the target as every written file is;
// only once the file reads back in gpsbabel with every record:
// - what the format keeps is learned first from a probe written and read
//   back (read_back.h); the records go to gpsbabel as GPX with only that,
//   their names made unique where the format merges waypoints of one name
//   (or shortened and made unique to `nameLength`);
// - the file gpsbabel wrote is read back and set beside what was sent: the
//   changes and what the format drops go to `notes`, and a record that is
//   not there fails the export, naming its pages, as does a file that does
//   not read back (with what gpsbabel said).
// A format gpsbabel only writes is not read back, and a note says so. Some
// of gpsbabel's writers name their file otherwise than told (OziExplorer
// puts .wpt on its name): the one file it wrote is the one taken.
void writeThroughGpsbabel(const RecordSource& records, const PlotterTarget& target,
                          ExportNotes& notes, std::ostream& out);

// The gpsbabel format a binary file is in, where its first bytes tell.
std::optional<std::string_view> gpsbabelFormatOfStart(std::string_view start);
// The same for a text: plotters' text files that no reader of qvwaypoints
// takes, by what they open with (Raymarine's INI sections, Magellan's NMEA
// sentences, OziExplorer's title line, MapTech's and Fugawi's rows, the
// Geocaching.com XML root, Garmin's tab-separated grid line).
std::optional<std::string_view> gpsbabelFormatOfText(std::string_view start);

}  // namespace qvchart::formats
