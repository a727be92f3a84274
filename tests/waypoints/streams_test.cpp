// qvwaypoints run as a program with its standard streams, FIFOs and process
// substitution: what it reads without seeking imports as the regular file
// does, and an export to standard output carries the data alone.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/temporary_folder.h"
#include "tests/support/tool_needs.h"

namespace {

using qvchart::testing_support::missingProgram;
using qvchart::testing_support::readFileText;
using qvchart::testing_support::TemporaryFolder;
using qvchart::testing_support::writeFile;

const std::string program = QVWAYPOINTS_PROGRAM;
const std::string fixtures = QVWAYPOINTS_FIXTURES;

// Runs `script` in bash in `folder`, with $Q the program and $F the
// fixtures; returns its exit status.
int shell(const TemporaryFolder& folder, const std::string& script) {
  const std::string command = "cd '" + folder.path().string() + "' && Q='" + program + "' F='" +
                              fixtures + "' bash -c '" + script + "' >out 2>err";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Streams, SourcesReadWithoutSeekingImportAsTheFileDoes) {
  const struct {
    std::string label;
    std::string script;  // imports babel-source.gpx as NEW.DAT
  } cases[] = {
      {"standard input, its content told", "$Q import - NEW.DAT <$F/babel-source.gpx"},
      {"standard input with --format",
       "cat $F/babel-source.gpx | $Q import --format gpx - NEW.DAT"},
      {"/dev/stdin", "cat $F/babel-source.gpx | $Q import /dev/stdin NEW.DAT"},
      {"a FIFO",
       "mkfifo spots.gpx && (cat $F/babel-source.gpx >spots.gpx &) && "
       "$Q import spots.gpx NEW.DAT"},
      {"process substitution", "$Q import <(cat $F/babel-source.gpx) NEW.DAT"},
  };
  TemporaryFolder reference;
  ASSERT_EQ(shell(reference, "$Q import $F/babel-source.gpx NEW.DAT"), 0)
      << readFileText(reference / "err");
  for (const auto& c : cases) {
    TemporaryFolder folder;
    EXPECT_EQ(shell(folder, c.script), 0) << c.label << ": " << readFileText(folder / "err");
    EXPECT_EQ(readFileText(folder / "NEW.DAT"), readFileText(reference / "NEW.DAT")) << c.label;
    EXPECT_EQ(readFileText(folder / "out"),
              "NEW.DAT: 2 waypoints written as pages 1 to 2; positions moved from WGS 84 to WGS "
              "72\n")
        << c.label;
  }
}

// A GPX source of more waypoints than a waypoint file holds is refused from a
// count of its bytes, read from a file or without seeking; where the count
// cannot be sure (the comment left open at the end), the full reading's
// refusal stands, the file read again after its bytes were let go.
TEST(Streams, AnOversizedGpxIsRefusedAsTheFullReadingRefusesIt) {
  const std::string make =
      "{ echo \"<gpx>\"; yes \"<wpt lat=\\\"1\\\" lon=\\\"1\\\"/>\" | head -n 40000; "
      "echo \"</gpx>\"; } >big.gpx && { cat big.gpx; echo \"<!-- \"; } >open.gpx && ";
  const struct {
    std::string label;
    std::string script;
    std::string failure;
  } cases[] = {
      {"a file", "$Q import big.gpx NEW.DAT", "big.gpx: holds 40000 waypoints"},
      {"standard input", "$Q import - NEW.DAT <big.gpx", "standard input: holds 40000 waypoints"},
      {"a FIFO", "mkfifo s.gpx && (cat big.gpx >s.gpx &) && $Q import s.gpx NEW.DAT",
       "s.gpx: holds 40000 waypoints"},
      {"unsure, a file", "$Q import open.gpx NEW.DAT",
       "open.gpx: line 40003: XML error: Error parsing comment"},
      {"unsure, a pipe", "cat open.gpx | $Q import --format gpx - NEW.DAT",
       "standard input: line 40003: XML error: Error parsing comment"},
  };
  for (const auto& c : cases) {
    TemporaryFolder folder;
    EXPECT_EQ(shell(folder, make + c.script), 1) << c.label;
    const std::string tail =
        c.failure.ends_with("waypoints") ? "; a waypoint file holds at most 32767\n" : "\n";
    EXPECT_EQ(readFileText(folder / "err"), "qvwaypoints: " + c.failure + tail) << c.label;
    EXPECT_FALSE(std::filesystem::exists(folder / "NEW.DAT")) << c.label;
  }
}

// gpsbabel is handed a plotter's file from a pipe in a file of its own, as
// the formats that seek need.
TEST(Streams, APlottersFileOnStandardInputImportsAsTheFileDoes) {
  QVCHART_NEEDS(missingProgram("gpsbabel", "gpsbabel"));
  TemporaryFolder folder;
  EXPECT_EQ(shell(folder,
                  "gpsbabel -i gpx -f $F/babel-source.gpx -o gdb -F spots.gdb && "
                  "$Q import --quiet --format gpsbabel:gdb - NEW.DAT <spots.gdb && "
                  "$Q import --quiet spots.gdb FILE.DAT"),
            0)
      << readFileText(folder / "err");
  EXPECT_EQ(readFileText(folder / "NEW.DAT").size(), 2 * 128u);
  EXPECT_EQ(readFileText(folder / "NEW.DAT"), readFileText(folder / "FILE.DAT"));
}

TEST(Streams, ExportToStandardOutputWritesOnlyTheData) {
  TemporaryFolder folder;
  ASSERT_EQ(shell(folder,
                  "$Q import --quiet $F/babel-source.gpx L.DAT && "
                  "$Q export L.DAT FILE.gpx && $Q export --format gpx L.DAT - >OUT.gpx"),
            0)
      << readFileText(folder / "err");
  EXPECT_EQ(readFileText(folder / "OUT.gpx"), readFileText(folder / "FILE.gpx"));
  EXPECT_EQ(readFileText(folder / "err"),
            "standard output: 2 waypoints written; positions moved from WGS 72 to WGS 84\n");
  ASSERT_EQ(shell(folder, "$Q export --format gpx L.DAT /dev/stdout >DEV.gpx"), 0)
      << readFileText(folder / "err");
  EXPECT_EQ(readFileText(folder / "DEV.gpx"), readFileText(folder / "FILE.gpx"));
  EXPECT_EQ(readFileText(folder / "err"),
            "/dev/stdout: 2 waypoints written; positions moved from WGS 72 to WGS 84\n");
  EXPECT_EQ(folder.names(),
            (std::vector<std::string>{"DEV.gpx", "FILE.gpx", "L.DAT", "OUT.gpx", "err", "out"}));

  QVCHART_NEEDS(missingProgram("gpsbabel", "gpsbabel"));
  ASSERT_EQ(shell(folder,
                  "$Q export --quiet --format gpsbabel:lowranceusr L.DAT - | "
                  "gpsbabel -i lowranceusr -f - -o gpx -F - | $Q import --quiet - BACK.DAT"),
            0)
      << readFileText(folder / "err");
  EXPECT_EQ(readFileText(folder / "out") + readFileText(folder / "err"), "");
  EXPECT_EQ(std::filesystem::file_size(folder / "BACK.DAT"),
            std::filesystem::file_size(folder / "L.DAT"));
}

// Every write to standard output is checked: a full device, a closed
// standard output, a pipe whose reader has gone and the size limit fail
// the command with status 1 and the reason, for the data a command is run
// for and for a report alike.
TEST(Streams, AStandardOutputThatFailsFailsTheCommand) {
  const struct {
    std::string label;
    std::string command;  // run on L.DAT, its output redirected as told
    std::string said;
  } cases[] = {
      {"list to a full device", "$Q list L.DAT >/dev/full",
       "qvwaypoints: standard output: No space left on device\n"},
      {"list --csv to a closed output", "$Q list --csv L.DAT >&-",
       "qvwaypoints: standard output: Bad file descriptor\n"},
      {"stations to a full device", "$Q stations >/dev/full",
       "qvwaypoints: standard output: No space left on device\n"},
      {"export to - on a full device", "$Q export --format gpx L.DAT - >/dev/full",
       "qvwaypoints: standard output: No space left on device\n"},
      {"export to /dev/stdout past the size limit",
       "ulimit -f 1 && $Q export --format gpx BIG.DAT /dev/stdout >big.gpx",
       "qvwaypoints: standard output: File too large\n"},
      {"export to - into a pipe read no more",
       "set -o pipefail; $Q export --format gpx BIG.DAT - | head -c 10 >/dev/null",
       "qvwaypoints: standard output: Broken pipe\n"},
      {"a report to a closed output", "$Q export L.DAT OUT.gpx >&-",
       "qvwaypoints: standard output: Bad file descriptor\n"},
  };
  // Some 700 KiB of GPX, more than a pipe holds and than 1 KiB of ulimit.
  std::string big = "lat,lon,name\n";
  for (int i = 0; i < 3000; ++i) {
    big += "27.5,-82.75,SPOT " + std::to_string(i) + "\n";
  }
  for (const auto& c : cases) {
    TemporaryFolder folder;
    writeFile(folder / "big.csv", big);
    ASSERT_EQ(shell(folder,
                    "$Q import --quiet $F/babel-source.gpx L.DAT && "
                    "$Q import --quiet big.csv BIG.DAT"),
              0);
    EXPECT_EQ(shell(folder, c.command), 1) << c.label;
    EXPECT_EQ(readFileText(folder / "err"), c.said) << c.label;
  }
}

// The waypoint file itself is never a target of export or map, whatever
// the name that leads to it: standard output appending to it, /dev/stdout,
// a link.
TEST(Streams, TheWaypointFileItselfIsNoTargetByAnyName) {
  const std::string exportElsewhere = "export writes to another file";
  const std::string mapElsewhere = "the map goes to another file";
  const struct {
    std::string command;
    std::string said;
    std::string elsewhere;
  } cases[] = {
      {"$Q export --format csv L.DAT - >>L.DAT", "standard output", exportElsewhere},
      {"$Q export --format csv L.DAT /dev/stdout >>L.DAT", "/dev/stdout", exportElsewhere},
      {"ln -s L.DAT link.csv && $Q export --force L.DAT link.csv", "link.csv", exportElsewhere},
      {"$Q map --format html L.DAT - >>L.DAT", "standard output", mapElsewhere},
      {"$Q map --format svg L.DAT /dev/stdout >>L.DAT", "/dev/stdout", mapElsewhere},
      {"ln L.DAT hard.pdf && $Q map --force L.DAT hard.pdf", "hard.pdf", mapElsewhere},
  };
  for (const auto& c : cases) {
    TemporaryFolder folder;
    ASSERT_EQ(shell(folder, "$Q import --quiet $F/babel-source.gpx L.DAT && cp L.DAT BEFORE.DAT"),
              0);
    EXPECT_EQ(shell(folder, c.command), 1) << c.command;
    EXPECT_EQ(readFileText(folder / "err"),
              "qvwaypoints: " + c.said + ": is the waypoint file itself; " + c.elsewhere + "\n")
        << c.command;
    EXPECT_EQ(readFileText(folder / "L.DAT"), readFileText(folder / "BEFORE.DAT")) << c.command;
  }
}

// Every command reads a source that is no regular file (a process
// substitution, standard input) to its end, as it reads the file: the same
// output, the same file written.
TEST(Streams, EveryCommandReadsAPipeAsTheFile) {
  const struct {
    std::string label;
    std::string fromFile;  // writes its output to OUT and its report to out
    std::string fromPipe;
  } cases[] = {
      {"list", "$Q list L.DAT >OUT", "$Q list <(cat L.DAT) >OUT"},
      {"list --csv of standard input", "$Q list --csv L.DAT >OUT", "$Q list --csv - <L.DAT >OUT"},
      {"export", "$Q export --quiet L.DAT OUT.csv && mv OUT.csv OUT",
       "$Q export --quiet <(cat L.DAT) OUT.csv && mv OUT.csv OUT"},
      {"export of standard input to standard output", "$Q export --format gpx L.DAT - >OUT",
       "$Q export --format gpx - - <L.DAT >OUT"},
      {"mend", "$Q mend --quiet L.DAT OUT", "$Q mend --quiet <(cat L.DAT) OUT"},
      {"to-loran", "$Q to-loran --quiet --pair 7980W,7980Y L.DAT OUT",
       "$Q to-loran --quiet --pair 7980W,7980Y <(cat L.DAT) OUT"},
      {"from-loran, its known spot from a pipe",
       "$Q to-loran --quiet --pair 7980W,7980Y L.DAT TD.DAT && "
       "$Q from-loran --quiet --all --pair 7980W,7980Y --calibrate KNOWN.csv TD.DAT OUT",
       "$Q to-loran --quiet --pair 7980W,7980Y L.DAT TD.DAT && "
       "$Q from-loran --quiet --all --pair 7980W,7980Y --calibrate <(cat KNOWN.csv) TD.DAT OUT"},
      {"stations from a pipe", "$Q stations --stations STATIONS >OUT",
       "$Q stations --stations <(cat STATIONS) >OUT"},
  };
  for (const auto& c : cases) {
    std::string outputs[2];
    int index = 0;
    for (const std::string& script : {c.fromFile, c.fromPipe}) {
      TemporaryFolder folder;
      // Tarpon Springs Reef as the St. Petersburg Times published it.
      writeFile(folder / "KNOWN.csv",
                "latitude,longitude,td_first,td_second\n28.1375,-82.93083,14259.3,44935.6\n");
      ASSERT_EQ(shell(folder,
                      "$Q import --quiet $F/babel-source.gpx L.DAT && "
                      "$Q stations 7980 >STATIONS"),
                0);
      EXPECT_EQ(shell(folder, script), 0) << c.label << ": " << readFileText(folder / "err");
      outputs[index++] = readFileText(folder / "OUT");
    }
    EXPECT_FALSE(outputs[0].empty()) << c.label;
    EXPECT_EQ(outputs[1], outputs[0]) << c.label;
  }
}

}  // namespace
