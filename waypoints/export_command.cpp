#include <algorithm>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

#include "base/fatal_error.h"
#include "files/replacing.h"
#include "formats/number_parsing.h"
#include "formats/number_text.h"
#include "formats/record_mapping.h"
#include "waypoints/command_shared.h"
#include "waypoints/help_text.h"
#include "waypoints/loran_records.h"
#include "waypoints/record_files.h"
#include "waypoints/standard_output.h"

// export: every record of a waypoint file, streamed in a format that is
// written.
namespace qvchart::waypoints {
namespace {

struct ExportOptions {
  formats::Datum datum = formats::Datum::wgs84;
  std::optional<formats::FormatChoice> format;
  bool force = false;
  bool noWait = false;
  bool quiet = false;
  bool verbose = false;
  bool dryRun = false;
  std::chrono::milliseconds gpsbabelTimeLimit = formats::defaultGpsbabelTimeLimit;
  std::optional<std::size_t> nameLength;
  std::vector<std::string_view> files;
};

constexpr Messages::Kind otherReading{Messages::Level::warning, "page QVCHART reads otherwise",
                                      "pages QVCHART reads otherwise"};
constexpr Messages::Kind mendHint{Messages::Level::note, "hint", "hints"};
constexpr Messages::Kind withoutPosition{Messages::Level::note, "page without a position",
                                         "pages without a position"};
// A plotter's file that holds a waypoint otherwise than the waypoint file.
constexpr Messages::Kind changed{Messages::Level::note, "page changed in the target",
                                 "pages changed in the target", false, 20};
constexpr Messages::Kind targetNote{Messages::Level::note, "note on the target",
                                    "notes on the target"};

// Where a dry run's file goes: nowhere.
class DiscardedOutput : public std::streambuf {
 protected:
  std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
};

// The records without a position, which no export writes as one: a LORAN
// page without a fix, or a record never given a position.
struct LeftOut {
  std::vector<std::size_t> withTimeDifferences;
  std::vector<std::size_t> without;

  void add(std::size_t page, const data::WaypointRecord& record) {
    (holdsTimeDifferences(record) ? withTimeDifferences : without).push_back(page);
  }
  std::size_t count() const { return withTimeDifferences.size() + without.size(); }
  void addNotes(Messages& messages) const {
    if (!withTimeDifferences.empty()) {
      messages.add(withoutPosition,
                   formats::pagesText(withTimeDifferences) +
                       ": no position, left out; from-loran --accept-poor or --calibrate gives " +
                       (withTimeDifferences.size() == 1 ? "it" : "them") + " one");
    }
    if (!without.empty()) {
      messages.add(withoutPosition, formats::pagesText(without) + ": no position, left out");
    }
  }
};

std::string writtenPhrase(const formats::WaypointFormat& format) {
  return std::string(format.help.written);
}

// What a family's help says after the formats of their own: ", or through
// gpsbabel as ...".
std::string familyClauses() {
  std::string clauses;
  for (const formats::WaypointFormat& format : formats::waypointFormats()) {
    if (!ownFormat(format)) {
      clauses += ", or " + std::string(format.help.written);
    }
  }
  return clauses;
}

std::string help() {
  return "usage: qvwaypoints export [--datum wgs84|wgs72|nad27]\n"
         "                          [--format " +
         formatNames(anyFormat, "|", "|") +
         "]\n"
         "                          [--name-length N] [--gpsbabel-timeout S] [--force]\n"
         "                          [--dry-run] [--no-wait] [--quiet | --verbose]\n"
         "                          WAYPOINTFILE TARGET\n"
         "\n" +
         filled(
             "Writes every record of WAYPOINTFILE, in page order and with all its fields, "
             "as " +
             formatList(ownFormat, writtenPhrase, " or ") + familyClauses() + ". Importing a " +
             formatList(ownReadable, formatTitle, " or ") +
             " result gives back the same file byte for byte. Positions are written as their "
             "digits say; a page that QVCHART reads otherwise is named, with both readings. "
             "A record without a position is left out, its page named. A plotter's file is "
             "read back through gpsbabel before it is put in place: every page it holds "
             "otherwise (a name shortened, a comment left out) is named, and a waypoint it "
             "would lose fails the export. "
             "TARGET - is standard output, which then gets the data alone (give --format); "
             "the report goes to standard error.") +
         "\n"
         "  --datum wgs84    move positions from WGS 72 to WGS 84 (the default)\n"
         "  --datum wgs72    write positions as they are\n"
         "  --datum nad27    move positions to WGS 84 and on to NAD 27 by PROJ\n" +
         listItem("--format F",
                  "write " + formatList(anyFormat, nameWithMembers, " or ") +
                      " whatever TARGET's name ends with",
                  optionTextColumn) +
         "  --name-length N  shorten names to N characters (1 to 20) before gpsbabel\n"
         "                   does, from the ends of their words, each name its own\n"
         "  --gpsbabel-timeout S\n"
         "                   end a run of gpsbabel after S seconds (300 unless told)\n"
         "  --force          replace TARGET if it is a file that exists (a device or\n"
         "                   FIFO is written into as it is), even one with other names\n"
         "                   (hard links, which keep the old contents), write-protected\n"
         "                   or another's (the new file is yours); a note says so\n"
         "  --no-wait        fail at once while another qvwaypoints writes TARGET\n"
         "  --quiet          nothing on success, only errors\n"
         "  --verbose        every page changed in TARGET, not the first 20\n"
         "  --dry-run        say all a run would say (a plotter's file is written and\n"
         "                   read back in a private folder), and write nothing\n";
}

std::string summary() {
  return "write every record as " + formatList(anyFormat, formatShortName, " or ");
}

void declareOptions(cli::ArgumentParser& parser, ExportOptions& options) {
  datumOption(parser, options.datum);
  formatOption(parser, options.format);
  forceOption(parser, options.force);
  noWaitOption(parser, options.noWait);
  quietOption(parser, options.quiet);
  verboseOption(parser, options.verbose);
  dryRunOption(parser, options.dryRun);
  gpsbabelTimeoutOption(parser, options.gpsbabelTimeLimit);
  parser.value({"--name-length"}, [&](std::string_view value) {
    const std::optional<std::int16_t> length = formats::parseInt16(value);
    if (!length || *length < 1 || *length > static_cast<int>(data::record_field::textA.size)) {
      throw cli::UsageError{"--name-length is a number of characters from 1 to 20, not " +
                            std::string(value)};
    }
    options.nameLength = static_cast<std::size_t>(*length);
  });
}

int runExport(const ExportOptions& options, std::ostream& out, std::ostream& err) {
  requireFiles(options.files, 2);
  const std::filesystem::path source(options.files[0]);
  const std::filesystem::path target(options.files[1]);
  formats::FormatChoice format =
      formatOf(options.format, target, formatNames(), options.gpsbabelTimeLimit);
  if (options.format) {
    format.listed = requireMember(format, false, options.gpsbabelTimeLimit);
  }
  // Standard output, named "-" or otherwise, is written as it is and gets
  // the data alone; the report goes with the messages.
  const std::optional<TargetHold> hold = holdReplacedTarget(
      source, target, options.force, !options.noWait, "export writes to another file", err);
  const bool toStandardOutput = !hold;
  const bool targetExists = hold && pathTaken(target);
  const WaypointFileReader reader(source);
  if (reader.trailingBytes() > 0) {
    throw base::FatalError(source.string(), "ends in " + partialRecordText(reader.trailingBytes()));
  }
  Messages messages(options.quiet, options.verbose);
  if (hold) {
    hold->addNotes(messages);
  }
  bool anyOtherReading = false;
  LeftOut leftOut;
  // A writer may go through the records more than once; each is told of
  // once.
  bool toldOf = false;
  const formats::RecordSource records = [&](const formats::RecordVisitor& visit) {
    const bool tell = !std::exchange(toldOf, true);
    reader.records()([&](std::size_t page, const data::WaypointRecord& record) {
      if (!holdsPosition(record)) {
        if (tell) {
          leftOut.add(page, record);
        }
        return;
      }
      if (const auto difference = tell ? formats::readingDifference(record) : std::nullopt) {
        messages.add(otherReading, formats::readingDifferenceText(page, *difference));
        anyOtherReading = true;
      }
      visit(page, record);
    });
  };
  const std::string sourceName = source.string();
  const std::string targetName = shownName(target, false);
  formats::ExportNotes notes;
  const StreamFiller fill = [&](std::ostream& stream) {
    format.format->write(
        records,
        formats::TargetSettings{.datum = options.datum,
                                .waypointFileName = sourceName,
                                .targetName = targetName,
                                .member = format.member,
                                .timeLimit = options.gpsbabelTimeLimit,
                                .nameLength = options.nameLength,
                                .notes = &notes,
                                .listed = format.listed ? &*format.listed : nullptr},
        stream);
  };
  if (options.dryRun) {
    DiscardedOutput discarded;
    std::ostream nowhere(&discarded);
    fill(nowhere);
  } else if (toStandardOutput) {
    fill(out);
    requireWritten(out);
  } else if (targetExists) {
    // --force replaces what is there, even where that breaks something,
    // which a note then names.
    if (const auto refusal = files::replacingRefused(target)) {
      messages.add(targetNote, targetName + ": " + refusal->forcedNote());
    }
    replaceFile(target, fill, files::Replacing::forced);
  } else {
    writeNewFile(target, fill);
  }
  if (anyOtherReading) {
    messages.add(mendHint,
                 "positions are written as their digits say; \"qvwaypoints mend\" "
                 "writes a copy that QVCHART reads so too");
  }
  leftOut.addNotes(messages);
  for (std::string& line : notes.changes) {
    messages.add(changed, std::move(line));
  }
  if (notes.dropped) {
    messages.add(targetNote, *notes.dropped);
  }
  for (std::string& line : notes.notes) {
    messages.add(targetNote, std::move(line));
  }
  messages.write(err);
  reportSuccess(options.quiet, toStandardOutput ? err : out,
                targetName + ": " +
                    formats::counted(reader.recordCount() - leftOut.count(), "waypoint") +
                    (options.dryRun ? " would be written; " : " written; ") +
                    datumNote(options.datum, "from WGS 72 to WGS 84") +
                    (options.dryRun ? " (--dry-run: nothing was written)" : ""));
  return cli::exitSuccess;
}

}  // namespace

extern const Command exportCommand{"export", "WAYPOINTFILE TARGET", summary, help,
                                   parsedAndRun<ExportOptions, declareOptions, runExport>};

}  // namespace qvchart::waypoints
