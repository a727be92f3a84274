/*
 * Reads and writes plotters' own files by running gpsbabel as a child process, with GPX as the
 * form exchanged. Reading takes the GPX from the child's standard output. Writing works in a
 * scratch folder: a probe shows what the format keeps, names are chosen to suit, the records are
 * written, and the result is read back and compared where gpsbabel can read the format. The file
 * is copied to the caller's stream as the last step, so a failure before that puts nothing into
 * it. Format names come from gpsbabel's own listing, while the tests on a file's first bytes run
 * no program.
 */
#include "formats/gpsbabel.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <span>
#include <sstream>
#include <system_error>
#include <utility>
#include <variant>

#include "base/fatal_error.h"
#include "files/descriptor_write.h"
#include "formats/gpx.h"
#include "formats/number_text.h"
#include "formats/plotter_names.h"
#include "formats/read_back.h"
#include "formats/text_fields.h"
#include "process/child_run.h"
#include "process/scratch_folder.h"

namespace qvchart::formats {
namespace {

// The command to run and the package to install are kept apart, as the message about a failed
// start names both.
constexpr std::string_view program = "gpsbabel";
constexpr std::string_view package = "gpsbabel";
// The private folders' name, under the system's temporary folder.
constexpr std::string_view scratchName = "qvwaypoints";

// "300 s", "0.5 s".
std::string secondsText(std::chrono::milliseconds limit) {
  // %g prints at most six significant digits and no trailing zeros, so 1500 ms reads "1.5 s" and
  // the text fits the buffer with room to spare.
  char text[32];
  std::snprintf(text, sizeof text, "%g s", static_cast<double>(limit.count()) / 1000.0);
  return text;
}

// What a run of gpsbabel is, for its messages.
struct Run {
  // The arguments exclude the program's name, which ranToEnd sets. `shownAs` is a view, so its
  // text must outlive the run. `keepOutput` has to be true where the caller reads the outcome's
  // `output`.
  std::vector<std::string> arguments;
  std::string what;          // "gpsbabel -o gdb"
  std::string_view shownAs;  // the file as messages name it
  std::chrono::milliseconds timeLimit;
  bool keepOutput = false;
};

// The run's outcome where it ended of itself: a failure to start it names
// the package; a time limit passed or an ending signal that came meanwhile
// throws (the signal then ends this program as its holds let go).
process::RunOutcome ranToEnd(const Run& run) {
  process::TimedRun timed;
  timed.command.program = program;
  timed.command.arguments = run.arguments;
  timed.keepOutput = run.keepOutput;
  timed.timeLimit = run.timeLimit;
  // Gives either an error code, when the program could not be started, or the outcome of a run;
  // the exit status is left for the caller to judge.
  auto outcome = process::runToEnd(timed);
  if (const auto* error = std::get_if<std::error_code>(&outcome)) {
    throw base::FatalError(std::string(program), "cannot be run: " + error->message() +
                                                     "; install the Debian package " +
                                                     std::string(package) + " (apt-get install " +
                                                     std::string(package) + ")");
  }
  process::RunOutcome& ran = std::get<process::RunOutcome>(outcome);
  // Tested before the time limit, so a run with both set is reported by its signal.
  if (ran.endingSignal != 0) {
    throw base::FatalError(std::string(run.shownAs),
                           run.what + " was ended by signal " + std::to_string(ran.endingSignal));
  }
  if (ran.timedOut) {
    throw base::FatalError(std::string(run.shownAs),
                           run.what + " took longer than " + secondsText(run.timeLimit) +
                               " and was ended (--gpsbabel-timeout gives it longer)");
  }
  // `ran` refers into the local variant, so without the move the kept output, which may be a whole
  // GPX document, would be copied.
  return std::move(ran);
}

// "exited with status 1: what it said last".
std::string endingText(const process::RunOutcome& ran) {
  return ran.ending.text() + (ran.lastErrorLine.empty() ? "" : ": " + ran.lastErrorLine);
}

// Adds the test of the exit status to ranToEnd. readBack calls ranToEnd directly because it words
// that failure in its own way.
process::RunOutcome succeeded(const Run& run) {
  process::RunOutcome ran = ranToEnd(run);
  if (!ran.ending.succeeded()) {
    throw base::FatalError(std::string(run.shownAs), run.what + " " + endingText(ran));
  }
  return ran;
}

// Empty fields are kept so that positions hold: "a\t\tb" gives "a", "" and "b", and an empty line
// gives one empty field. The fields are views into the line and last no longer than its text.
std::vector<std::string_view> tabFields(std::string_view line) {
  std::vector<std::string_view> fields;
  for (std::size_t tab; (tab = line.find('\t')) != std::string_view::npos;) {
    fields.push_back(line.substr(0, tab));
    line.remove_prefix(tab + 1);
  }
  fields.push_back(line);
  return fields;
}

// Splits a listing such as "jpg/JPEG" into "jpg" and "jpeg". A part of no length is skipped. On
// the last part find gives npos, and both calls of min then hold the position within the text, so
// the loop ends with an empty view.
std::vector<std::string> extensionsOf(std::string_view listed) {
  std::vector<std::string> extensions;
  while (!listed.empty()) {
    const std::size_t slash = std::min(listed.find('/'), listed.size());
    if (slash > 0) {
      extensions.push_back(lowerCase(listed.substr(0, slash)));
    }
    listed.remove_prefix(std::min(slash + 1, listed.size()));
  }
  return extensions;
}

// A format may carry options after a comma: "xcsv,style=f" gives "xcsv". Without a comma find
// gives npos and the whole text is returned.
std::string_view formatNameOf(std::string_view nameWithOptions) {
  return nameWithOptions.substr(0, nameWithOptions.find(','));
}

// Each call runs gpsbabel once for its full list, so callers hand on a listing they already have.
// The match is exact, letter case included.
std::optional<GpsbabelFormat> listedFormat(std::string_view name,
                                           std::chrono::milliseconds timeLimit) {
  for (GpsbabelFormat& format : gpsbabelFormats(timeLimit)) {
    if (format.name == name) {
      return std::move(format);
    }
  }
  return std::nullopt;
}

void writeBytes(const std::filesystem::path& path, std::string_view bytes) {
  // O_EXCL makes the open fail if something already stands under that name instead of writing into
  // it, and mode 0600 keeps the copy to its owner.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  const std::span<const std::uint8_t> span(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                           bytes.size());
  // The steps run in order and stop at the first failure. The result of close counts too, since a
  // system may report a failed write only then.
  if (fd < 0 || files::writeAll(fd, span, files::HeldSignals::brokenPipe) != 0 ||
      ::close(fd) != 0) {
    throw base::FatalError(path.string(), std::strerror(errno));
  }
}

// The GPX of `records` written to `path` as it goes.
void writeGpxFile(const std::filesystem::path& path, const RecordSource& records, Datum datum,
                  std::string_view sourceName, bool exactFields) {
  // With `exactFields` the records go out through writeGpx, otherwise through writePlainGpx.
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  (exactFields ? writeGpx : writePlainGpx)(records, datum, sourceName, file);
  // Closed before the test because buffered bytes are written here, and a full disk may show only
  // now.
  file.close();
  if (!file) {
    throw base::FatalError(path.string(), std::strerror(errno));
  }
}

// The one file gpsbabel wrote in `folder`, which held nothing before: it is
// told a name, and some of its writers change the name's ending.
std::filesystem::path writtenFile(const std::filesystem::path& folder, const Run& run,
                                  const process::RunOutcome& ran) {
  // Must run before readBack, which puts its own GPX into the same folder and would make the count
  // two.
  std::vector<std::filesystem::path> written;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    written.push_back(entry.path());
  }
  if (written.size() == 1) {
    return written.front();
  }
  const std::string said = ran.lastErrorLine.empty() ? "" : ": " + ran.lastErrorLine;
  throw base::FatalError(std::string(run.shownAs),
                         written.empty() ? run.what + " wrote nothing" + said
                                         : run.what + " wrote " + std::to_string(written.size()) +
                                               " files, not one" + said);
}

// The waypoints of gpsbabel's GPX of a file it wrote.
void readBack(const std::filesystem::path& file, std::string_view format,
              const PlotterTarget& target, const process::RunOutcome& wrote,
              const std::function<void(ReadWaypoint)>& each) {
  // Into a file beside it, read as it streams: the GPX of a full file is
  // some megabytes, its document many times that.
  const std::filesystem::path gpx = file.parent_path() / "read-back.gpx";
  // `format` is the name without options, as those in the target's format were given for writing.
  const Run run{{"-i", std::string(format), "-f", file.string(), "-o", "gpx", "-F", gpx.string()},
                "gpsbabel -i " + std::string(format),
                target.shownAs,
                target.timeLimit};
  // Uses ranToEnd, not succeeded, so that a bad exit status can be told as a file gpsbabel wrote
  // but cannot read, together with what it said while writing.
  const process::RunOutcome ran = ranToEnd(run);
  const std::string cannot = "gpsbabel wrote a file it cannot read back (";
  const std::string written =
      wrote.lastErrorLine.empty() ? "" : "; gpsbabel said as it wrote: " + wrote.lastErrorLine;
  if (!ran.ending.succeeded()) {
    throw base::FatalError(
        std::string(target.shownAs),
        cannot + run.what + " " + endingText(ran) + ")" + written + "; nothing was written");
  }
  std::ifstream in(gpx, std::ios::binary);
  // Each waypoint is handed to `each` as it is met, so an error further on comes after earlier
  // ones were delivered. Their receiver's state is of no use then, as this throws.
  const std::optional<std::string> error = readBackWaypoints(in, each);
  if (error) {
    throw base::FatalError(std::string(target.shownAs),
                           cannot + "its GPX: " + *error + ")" + written + "; nothing was written");
  }
}

// Writes `records` to gpsbabel through `gpxFile` in `folder`, and the file
// it made.
struct Written {
  // The outcome is kept beside the file because readBack quotes the last line gpsbabel said while
  // writing.
  std::filesystem::path file;
  process::RunOutcome ran;
};
Written throughGpsbabel(const std::filesystem::path& gpxFile, const std::filesystem::path& folder,
                        const PlotterTarget& target) {
  // A folder of its own for each write, so that writtenFile can count what gpsbabel put there. The
  // GPX it reads lies outside it.
  std::filesystem::create_directory(folder);
  // The format goes in with its options, since they shape what is written. "target" is only a
  // suggested name, and the real one comes from writtenFile.
  const Run run{{"-i", "gpx", "-f", gpxFile.string(), "-o", std::string(target.format), "-F",
                 (folder / "target").string()},
                "gpsbabel -o " + std::string(target.format),
                target.shownAs,
                target.timeLimit};
  process::RunOutcome ran = succeeded(run);
  std::filesystem::path file = writtenFile(folder, run, ran);
  return {std::move(file), std::move(ran)};
}

// The records on pages 1 to n.
std::vector<SentWaypoint> sentOf(const std::vector<data::WaypointRecord>& records, Datum datum,
                                 std::string_view sourceName) {
  std::vector<SentWaypoint> sent;
  sent.reserve(records.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    // Built by the same two calls as the real records in writeThroughGpsbabel, so that probe and
    // records are compared on the same terms. Pages count from 1, hence i + 1.
    sent.push_back(
        sentWaypoint(i + 1, records[i], exportPosition(records[i], datum, sourceName, i + 1)));
  }
  return sent;
}

// The returned function refers to `records` and does not copy them, so the vector must outlive it.
RecordSource pagedRecords(const std::vector<data::WaypointRecord>& records) {
  return [&](const RecordVisitor& visit) {
    for (std::size_t i = 0; i < records.size(); ++i) {
      visit(i + 1, records[i]);
    }
  };
}

// What the format keeps, from the probe written and read back.
KeptFields probed(const std::filesystem::path& folder, const PlotterTarget& target,
                  std::string_view reading) {
  const std::vector<data::WaypointRecord> probe = probeRecords();
  const std::filesystem::path gpx = folder / "probe.gpx";
  // The probe is written with exact fields, and the `exactFields` that keptFields derives from its
  // return later decides how the real records are written.
  writeGpxFile(gpx, pagedRecords(probe), target.datum, "probe", true);
  // Takes the same path and the same format options as the real write, so what the probe keeps
  // speaks for that write.
  const Written written = throughGpsbabel(gpx, folder / "probe", target);
  std::vector<ReadWaypoint> back;
  readBack(written.file, reading, target, written.ran,
           [&](ReadWaypoint waypoint) { back.push_back(std::move(waypoint)); });
  return keptFields(sentOf(probe, target.datum, "probe"), back);
}

// The names the records are written with: shortened where the owner asks,
// made unique where the format merges waypoints of one name.
void chooseNames(std::vector<SentWaypoint>& sent, const std::optional<KeptFields>& kept,
                 const std::string& title, const PlotterTarget& target) {
  std::vector<std::string> names;
  names.reserve(sent.size());
  for (const SentWaypoint& waypoint : sent) {
    // Shortening alone may give two waypoints the same name; uniqueNames below parts them.
    names.push_back(target.nameLength ? shortenedName(waypoint.ownName, *target.nameLength)
                                      : waypoint.ownName);
  }
  const std::size_t recordName = data::record_field::textA.size;
  // The length comes from --name-length if given, else from what the probe found, else from the
  // size of the record's own field. With no option and a probe that found 10, it is 10.
  const std::size_t length =
      target.nameLength.value_or(kept && kept->nameLength ? *kept->nameLength : recordName);
  const bool merges = kept && kept->mergesDuplicates;
  // Without either reason the names go out as they are, duplicates included. A length of 0 is
  // raised to 1 so that uniqueNames has a character to work with.
  if (target.nameLength || merges) {
    names = uniqueNames(names, std::max<std::size_t>(length, 1));
  }
  // The owner's option is given as the reason even where the format merges too. If neither applies
  // no name differs below, and this text goes unused.
  const std::string why =
      target.nameLength
          ? ", by --name-length " + std::to_string(*target.nameLength)
          : ", made unique, as " + title + " merges waypoints of one name at one place";
  for (std::size_t i = 0; i < sent.size(); ++i) {
    sent[i].name = std::move(names[i]);
    if (sent[i].name != sent[i].ownName) {
      sent[i].renamed = why;
    }
  }
}

[[noreturn]] void failLost(const std::vector<std::size_t>& lost, std::size_t sent,
                           const KeptFields& kept, const std::string& title,
                           const PlotterTarget& target) {
  std::string text = std::to_string(lost.size()) + " of " + std::to_string(sent) +
                     " waypoints would be lost in " + title + ": " + pagesText(lost) +
                     (lost.size() == 1 ? " is" : " are") +
                     " not in the file gpsbabel wrote; nothing was written";
  // The advice is added only where the probe showed merging, as separate names would not help
  // against another cause of loss.
  if (kept.mergesDuplicates) {
    text +=
        " (" + title + " merges waypoints of one name at one place; give each a name of its own)";
  }
  throw base::FatalError(std::string(target.shownAs), text);
}

void copyFile(const std::filesystem::path& path, std::ostream& out) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    throw base::FatalError(path.string(), std::strerror(errno));
  }
  // Inserting an empty buffer sets the failbit of `out`, so an empty file is passed over and the
  // stream stays good.
  if (file.peek() != std::ifstream::traits_type::eof()) {
    out << file.rdbuf();
  }
}

}  // namespace

std::vector<GpsbabelFormat> gpsbabelFormats(std::chrono::milliseconds timeLimit) {
  // The listing comes on standard output, hence the `true` that keeps it.
  const process::RunOutcome ran = succeeded(Run{{"-^3"}, "gpsbabel -^3", program, timeLimit, true});
  // Lines of tab-separated fields: the kind, what it reads and writes
  // ("rwrw--": waypoints, tracks, routes), the name, the ending, the
  // description, ...; options and their links on lines of their own.
  std::vector<GpsbabelFormat> formats;
  std::istringstream lines(ran.output);
  std::string line;
  while (std::getline(lines, line)) {
    // The fields are views into `line`, which the next getline overwrites, so what is kept below
    // is copied into strings.
    const std::vector<std::string_view> fields = tabFields(line);
    // The count is tested first, as fields up to index 4 are read. The second field needs two
    // characters, one for reading and one for writing waypoints.
    if (fields.size() < 5 || (fields[0] != "file" && fields[0] != "internal") ||
        fields[1].size() < 2) {
      continue;
    }
    // "rw----" gives a format that reads and writes waypoints, "r-----" one that only reads them,
    // and "--rw--" one that does neither.
    formats.push_back(GpsbabelFormat{std::string(fields[2]), extensionsOf(fields[3]),
                                     std::string(fields[4]), fields[1][0] != '-',
                                     fields[1][1] != '-'});
  }
  return formats;
}

// With an ending, the title is the description's first word and the first ending: a description
// opening with "Garmin" and the ending "gdb" give "Garmin .gdb". Without one it is the whole
// description.
std::string gpsbabelFormatTitle(const GpsbabelFormat& format) {
  if (format.extensions.empty()) {
    return format.description;
  }
  const std::string_view description = format.description;
  return std::string(description.substr(0, description.find(' '))) + " ." +
         format.extensions.front();
}

std::variant<GpsbabelFormat, std::string> gpsbabelListing(std::string_view name, GpsbabelUse use,
                                                          std::chrono::milliseconds timeLimit) {
  // Options are cut off before the look-up, since the listing holds bare names.
  const std::string_view format = formatNameOf(name);
  std::optional<GpsbabelFormat> listed = listedFormat(format, timeLimit);
  if (!listed) {
    return "gpsbabel has no file format " + std::string(format) + " (\"gpsbabel -^3\" lists them)";
  }
  // A format may be listed and still fail here, for example one that handles only tracks, or one
  // that is read but not written.
  if (!(use == GpsbabelUse::reading ? listed->readsWaypoints : listed->writesWaypoints)) {
    return "gpsbabel " +
           std::string(use == GpsbabelUse::reading ? "reads no waypoints from "
                                                   : "writes no waypoints as ") +
           std::string(format);
  }
  return std::move(*listed);
}

std::optional<GpsbabelFormat> gpsbabelFormatOfExtension(std::string_view extension,
                                                        std::chrono::milliseconds timeLimit) {
  // An ending may belong to several formats. Those that handle no waypoints are left out first,
  // and `extension` must be in lower case to match, as the listed endings are.
  std::vector<GpsbabelFormat> candidates;
  for (GpsbabelFormat& format : gpsbabelFormats(timeLimit)) {
    const auto& endings = format.extensions;
    if ((format.readsWaypoints || format.writesWaypoints) &&
        std::find(endings.begin(), endings.end(), extension) != endings.end()) {
      candidates.push_back(std::move(format));
    }
  }
  // Only a tie is narrowed by description. If two formats list "txt" and one description mentions
  // ".txt", that one is taken; a single candidate needs no such mention.
  if (candidates.size() > 1) {
    const std::string named = "." + std::string(extension);
    std::erase_if(candidates, [&](const GpsbabelFormat& format) {
      return lowerCase(format.description).find(named) == std::string::npos;
    });
  }
  // Where none or several are left, no format is chosen instead of picking one by its place in the
  // list.
  if (candidates.size() != 1) {
    return std::nullopt;
  }
  return std::move(candidates.front());
}

std::string gpsbabelToGpx(const std::filesystem::path& file, std::string_view name,
                          std::string_view shownAs, std::chrono::milliseconds timeLimit) {
  // "-F -" sends the GPX to standard output, and the closing `true` keeps it for `output`. The
  // name goes in whole, options included.
  return succeeded(Run{{"-i", std::string(name), "-f", file.string(), "-o", "gpx", "-F", "-"},
                       "gpsbabel -i " + std::string(name),
                       shownAs,
                       timeLimit,
                       true})
      .output;
}

std::string gpsbabelBytesToGpx(std::string_view bytes, std::string_view name,
                               std::string_view shownAs, std::chrono::milliseconds timeLimit) {
  // Must live until gpsbabel has read the copy; the returned text is made before the folder object
  // is destroyed.
  const process::ScratchFolder folder(scratchName);
  const std::filesystem::path copy = folder.path() / "source";
  writeBytes(copy, bytes);
  // Messages still name the source by `shownAs`, not by the path of the copy.
  return gpsbabelToGpx(copy, name, shownAs, timeLimit);
}

void writeThroughGpsbabel(const RecordSource& records, const PlotterTarget& target,
                          ExportNotes& notes, std::ostream& out) {
  const std::string_view reading = formatNameOf(target.format);
  // gpsbabel is asked only where the caller brings no listing. `asked` owns the entry that
  // `listed` may point to, so it has to stay in scope with it.
  const std::optional<GpsbabelFormat> asked =
      target.listed ? std::nullopt : listedFormat(reading, target.timeLimit);
  const GpsbabelFormat* listed = target.listed ? target.listed : asked ? &*asked : nullptr;
  const std::string title = listed ? gpsbabelFormatTitle(*listed) : std::string(reading);
  // Without a listing nothing is known of reading, so there is neither a probe nor a check.
  const bool readsBack = listed && listed->readsWaypoints;
  // What is sent is kept to set beside the read-back, the records
  // themselves not: they are handed over again as the GPX is written.
  std::vector<SentWaypoint> sent;
  HeldFields fields;
  // The first of two passes over the records; it gathers what was sent and which fields hold
  // something. The source must give the same records in the same order when called again.
  records([&](std::size_t page, const data::WaypointRecord& record) {
    sent.push_back(
        sentWaypoint(page, record, exportPosition(record, target.datum, target.sourceName, page)));
    addHeldFields(record, fields);
  });
  const process::ScratchFolder folder(scratchName);
  for (const std::filesystem::path& removed : folder.removedLeftovers()) {
    notes.notes.push_back("removed " + removed.string() +
                          ", left by a gpsbabel run that was stopped");
  }
  std::optional<KeptFields> kept;
  // The probe precedes the choice of names because the longest name and the merging of duplicates
  // are learnt from it.
  if (readsBack) {
    kept = probed(folder.path(), target, reading);
  }
  chooseNames(sent, kept, title, target);
  // Hands over each record with its chosen name in a copy, leaving the source's record alone. `i`
  // starts at 0 on each call and matches names by order, not by page number; a record beyond those
  // of the first pass keeps its own name.
  const RecordSource named = [&](const RecordVisitor& visit) {
    std::size_t i = 0;
    records([&](std::size_t page, const data::WaypointRecord& record) {
      data::WaypointRecord withName = record;
      withName.textA = i < sent.size() ? sent[i].name : record.textA;
      ++i;
      visit(page, withName);
    });
  };
  const std::filesystem::path gpx = folder.path() / "records.gpx";
  // Without a probe `kept` is empty and the plain GPX is written.
  writeGpxFile(gpx, named, target.datum, target.sourceName, kept && kept->exactFields);
  const Written written = throughGpsbabel(gpx, folder.path() / "written", target);
  if (kept) {
    // The comparer takes waypoints one at a time as they are read back, so the read-back is not
    // gathered into a list here.
    ReadBackComparer comparer(sent, *kept, title);
    readBack(written.file, reading, target, written.ran,
             [&](ReadWaypoint waypoint) { comparer.add(std::move(waypoint)); });
    ReadBackComparison compared = std::move(comparer).result();
    // Lost waypoints refuse the whole export, whereas changed values and dropped fields are only
    // noted.
    if (!compared.lostPages.empty()) {
      failLost(compared.lostPages, sent.size(), *kept, title, target);
    }
    notes.changes = std::move(compared.changes);
    notes.dropped = droppedFieldsText(*kept, fields, title);
  } else {
    notes.notes.push_back("gpsbabel reads no " + title + " back, so what it wrote is not checked");
  }
  // Comes after each check that can throw, so a refused export has put no bytes into `out`.
  copyFile(written.file, out);
}

namespace {

// The first line that is not blank, without its end.
std::string_view firstLine(std::string_view text) {
  // A text of blanks alone gives an empty line, as min turns npos into the text's size. Spaces
  // before the first word are dropped too: "\r\n  [Wp0]\r\n" gives "[Wp0]".
  const std::size_t start = std::min(text.find_first_not_of(" \t\r\n"), text.size());
  text.remove_prefix(start);
  return text.substr(0, text.find_first_of("\r\n"));
}

// The first line that is not blank and not a '#' comment.
std::string_view firstDataLine(std::string_view text) {
  for (;;) {
    const std::string_view line = firstLine(text);
    if (line.empty() || line.front() != '#') {
      return line;
    }
    // `line` is a view into `text`, so the difference of their pointers is the line's offset. At
    // least the '#' is removed each time, so the loop ends.
    text.remove_prefix(static_cast<std::size_t>(line.data() - text.data()) + line.size());
  }
}

// Fields are trimmed views into the line. Quotes have no meaning here, so a comma within them
// parts fields as well. An empty line gives one empty field, so callers test the count before they
// index.
std::vector<std::string_view> commaFields(std::string_view line) {
  std::vector<std::string_view> fields;
  for (std::size_t comma; (comma = line.find(',')) != std::string_view::npos;) {
    fields.push_back(trimWhitespace(line.substr(0, comma)));
    line.remove_prefix(comma + 1);
  }
  fields.push_back(trimWhitespace(line));
  return fields;
}

// Asks for a point and at least two digits, which keeps plain whole numbers from passing as
// positions: "-76.5" is taken, "12", "5." and "1.2.3" are not. A minus counts only in first place,
// and a plus sign or an exponent is refused.
bool isDecimal(std::string_view text) {
  std::size_t digits = 0;
  bool point = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '-' && i == 0) {
      continue;
    }
    if (c == '.' && !point) {
      point = true;
    } else if (c >= '0' && c <= '9') {
      ++digits;
    } else {
      return false;
    }
  }
  return point && digits > 1;
}

bool isDigits(std::string_view text, std::size_t count) {
  return text.size() == count &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Raymarine: an INI file of sections [Wp0], [Wp1], ...
bool raymarineText(std::string_view start) {
  // The bracket is left open because a number follows, so any section number will do.
  return firstLine(start).starts_with("[Wp");
}

bool magellanText(std::string_view start) {
  return firstLine(start).starts_with("$PMGNWPL,");
}

bool oziText(std::string_view start) {
  return firstLine(start).starts_with("OziExplorer Waypoint File");
}

// MapTech: rows of latitude, longitude and quoted texts, no header.
bool mxfText(std::string_view start) {
  const std::vector<std::string_view> fields = commaFields(firstDataLine(start));
  // The count comes first, as it guards the indexing. A row such as 38.97,-76.48,"A","B","C" has
  // five fields and passes; a header line fails at isDecimal.
  return fields.size() >= 5 && isDecimal(fields[0]) && isDecimal(fields[1]) &&
         fields[2].starts_with('"');
}

// Fugawi: rows of name, comment, description, latitude, longitude,
// altitude, date (YYYYMMDD) and time (HHMMSS), no header.
bool fugawiText(std::string_view start) {
  const std::vector<std::string_view> fields = commaFields(firstDataLine(start));
  // Index 7 is the last one read, hence at least eight fields. Two decimals in the right places
  // and digit runs of exact length together make a chance match in some other table unlikely.
  return fields.size() >= 8 && isDecimal(fields[3]) && isDecimal(fields[4]) &&
         isDigits(fields[6], 8) && isDigits(fields[7], 6);
}

bool geocachingText(std::string_view start) {
  // Both tags are looked for anywhere in the bytes given, since a declaration or comments may come
  // before them. A start cut off ahead of either is not recognised.
  return opensAsMarkup(start) && start.find("<loc") != std::string_view::npos &&
         start.find("<waypoint") != std::string_view::npos;
}

bool garminText(std::string_view start) {
  // The tab is part of the test, so a line of prose that begins with the word "Grid" and a space
  // does not pass.
  return firstLine(start).starts_with("Grid\t");
}

// `format` is the name gpsbabel knows the format by, since likelyFormatOfText puts the family's
// prefix before it.
struct TextSignature {
  std::string_view format;
  bool (*opens)(std::string_view start);
};

// clang-format off
constexpr TextSignature textSignatures[] = {
    {"raymarine", raymarineText},
    {"magellan", magellanText},
    {"ozi", oziText},
    {"mxf", mxfText},
    {"fugawi", fugawiText},
    {"geo", geocachingText},
    {"garmin_txt", garminText},
};
// clang-format on

}  // namespace

std::optional<std::string_view> gpsbabelFormatOfText(std::string_view start) {
  // The first signature that fits wins, so a new, looser test belongs after the stricter ones.
  for (const TextSignature& signature : textSignatures) {
    if (signature.opens(start)) {
      return signature.format;
    }
  }
  return std::nullopt;
}

std::optional<std::string_view> gpsbabelFormatOfStart(std::string_view start) {
  // The cast keeps bytes from 0x80 up from turning negative where char is signed. The index is not
  // checked, so the size test below has to stay ahead of the calls.
  const auto byteAt = [&](std::size_t i) { return static_cast<unsigned char>(start[i]); };
  if (start.starts_with("MsRc")) {
    return "gdb";
  }
  // A Lowrance USR file opens with its version, 2 to 6, as four bytes
  // least significant first.
  if (start.size() >= 8 && byteAt(0) >= 2 && byteAt(0) <= 6 && byteAt(1) == 0 && byteAt(2) == 0 &&
      byteAt(3) == 0) {
    // The bytes 3 0 0 0 with at least four more after them get here; 7 0 0 0 or 3 1 0 0 do not.
    return "lowranceusr";
  }
  return std::nullopt;
}

}  // namespace qvchart::formats
