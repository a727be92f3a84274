#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "base/fatal_error.h"
#include "data/block_reader.h"
#include "data/waypoint_file.h"
#include "files/replacing.h"
#include "files/staged_file.h"
#include "files/target_lock.h"
#include "formats/record_source.h"
#include "waypoints/messages.h"

namespace qvchart::waypoints {

// The tool's own file handling: sources are read into memory whole, except
// that an export reads its waypoint file a block of records at a time; every
// file the tool writes is staged beside its target and renamed into place
// (files::StagedFile), so that a failure leaves the target as it was and no
// partial file anywhere, and a device, FIFO or socket is written into. A
// writer holds its target (TargetHold) from before it reads the target to
// after the new contents are in place. Failures throw base::FatalError naming
// the file.

// Longest waypoint file the tool reads: twice the records a page number
// reaches, as the tool lists and exports what QVCHART would never reach,
// but not without bound.
inline constexpr std::size_t largestWaypointFileBytes = 65536u * data::waypointRecordSize;

// Longest text file the tool reads (a source of any format, a station file).
inline constexpr std::uintmax_t largestTextFileBytes = 512u * 1024u * 1024u;

// "-" is standard input as a source, standard output as a target.
bool isStandardStream(const std::filesystem::path& path);
// Whether a target is this program's standard output: "-", /dev/stdout or
// the file it leads to, whose data no report may mix with.
bool writesStandardOutput(const std::filesystem::path& target);
// The file as messages name it: "standard input" or "standard output" for
// "-" as a source or a target.
std::string shownName(const std::filesystem::path& path, bool source);

// The whole text of the file at `path`, or of standard input for "-", read
// to its end without seeking: a pipe, a FIFO, /dev/stdin and a process
// substitution read as a file does.
std::string readTextFile(const std::filesystem::path& path);
// Whether a regular file is no larger than a text file the tool reads.
bool textFileFits(const std::filesystem::path& path);

// The refusal of an append that would give `records` records.
base::FatalError tooManyRecords(const std::filesystem::path& path, std::size_t records,
                                std::size_t largestRecords);

struct WaypointFileContents {
  std::vector<data::WaypointRecord> records;  // the whole records
  std::size_t trailingBytes = 0;              // bytes of a last record held only in part
  // That last record with its missing bytes read as zero, as QVCHART reads it.
  std::optional<data::WaypointRecord> partialRecord;
};

WaypointFileContents readWaypointFile(const std::filesystem::path& path);
// The same from the file's bytes.
WaypointFileContents decodeWaypointFile(std::string_view bytes);

// "a partial record of 3 bytes" ("of 1 byte"): the end of a waypoint file
// whose length is no whole number of records.
std::string partialRecordText(std::size_t trailingBytes);
// The file's bytes as they are.
std::string readWaypointFileBytes(const std::filesystem::path& path);

// A waypoint file opened to be read record by record, with a fixed buffer;
// one that is no regular file (standard input for "-", a pipe, a FIFO, a
// process substitution) is read to its end first, and its bytes kept.
class WaypointFileReader {
 public:
  explicit WaypointFileReader(const std::filesystem::path& path);
  WaypointFileReader(const WaypointFileReader&) = delete;
  WaypointFileReader& operator=(const WaypointFileReader&) = delete;

  std::size_t recordCount() const { return recordCount_; }
  std::size_t trailingBytes() const { return trailingBytes_; }
  // The whole records in page order, read as the source is called; throws
  // base::FatalError when the file is shorter by then.
  formats::RecordSource records() const;

 private:
  std::filesystem::path path_;
  data::BlockReader file_;
  std::optional<std::string> held_;  // the bytes of a source that is no regular file
  std::size_t recordCount_ = 0;
  std::size_t trailingBytes_ = 0;
};

// The first bytes of a regular file, at most `count`.
std::string readStart(const std::filesystem::path& path, std::size_t count);
// Whether `path` is a regular file, links followed (not "-").
bool isRegularFile(const std::filesystem::path& path);

std::string encodeRecords(const std::vector<data::WaypointRecord>& records);

// Whether something a write would replace is at `path`: a file, a folder, or
// a link even one that points nowhere, which a new file must not be written
// through; not a device, FIFO or socket, which is written into.
bool pathTaken(const std::filesystem::path& path);

// The right to write `target`, held for the object's life: one qvwaypoints at
// a time writes a file (files::holdTarget). Taking it also puts back a
// target that a killed writer left half replaced, and removes the temporary
// files that writers of the target left when they were killed.
class TargetHold {
 public:
  // Waits while another qvwaypoints writes `target`, saying on `err` who
  // holds it once the wait has lasted 2 seconds (files::waitingNote);
  // without `wait`, throws base::FatalError "is being written by another
  // qvwaypoints" instead.
  TargetHold(const std::filesystem::path& target, bool wait, std::ostream& err);

  // A note for each file put back, and one for each temporary file removed.
  void addNotes(Messages& messages) const;

 private:
  files::HeldTarget held_;
};

// The hold on a target that --force may replace, or none for standard
// output, which is written as it is. Refuses a target that exists without
// `force`, and the waypoint file `source` by any name: a link, a hard link,
// or standard output leading to it ("is the waypoint file itself; " and
// `elsewhere`, such as "export writes to another file").
std::optional<TargetHold> holdReplacedTarget(const std::filesystem::path& source,
                                             const std::filesystem::path& target, bool force,
                                             bool wait, std::string_view elsewhere,
                                             std::ostream& err);

// Creates `path` holding `bytes`; an existing file is never replaced, even one
// that appears while the file is written.
void writeNewFile(const std::filesystem::path& path, std::string_view bytes);

// Adds `bytes` (whole records) after the last record of the existing file
// `path`, whose bytes `existing` were read under the hold on it
// (readWaypointFileBytes), and returns the number of records it held
// before. Throws base::FatalError when the file is larger than
// `largestRecords` records, ends in a partial record or would hold more than
// `largestRecords` records.
std::size_t appendRecords(const std::filesystem::path& path, std::string existing,
                          std::string_view bytes, std::size_t largestRecords,
                          files::Replacing how = files::Replacing::keepingAll);

// Puts `bytes` in place of the existing file `path`, keeping its permissions,
// owner and attributes; a file whose replacement would break something (its
// other names, a write protection: files::replacingRefused) is refused
// unless `how` forces it.
void replaceFile(const std::filesystem::path& path, std::string_view bytes);

// The same two, with the bytes written by `fill` as it goes.
using StreamFiller = files::Filler;
void writeNewFile(const std::filesystem::path& path, const StreamFiller& fill);
void replaceFile(const std::filesystem::path& path, const StreamFiller& fill,
                 files::Replacing how = files::Replacing::keepingAll);

}  // namespace qvchart::waypoints
