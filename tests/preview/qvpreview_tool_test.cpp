// Runs the real qvpreview binary on a whole chart page and measures the PNG
// it writes: page size, and ink where the chart, the title and the vessel
// block must be and nowhere else.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "files/staged_file.h"
#include "files/target_lock.h"
#include "tests/support/byte_join.h"
#include "tests/support/fixture_chart_page.h"
#include "tests/support/lock_holder.h"
#include "tests/support/png_probe.h"
#include "tests/support/process_state.h"
#include "tests/support/small_disk.h"
#include "tests/support/temporary_folder.h"
#include "tests/support/tool_needs.h"

namespace qvchart::preview {
namespace {

using fixture::PngProbe;
using testing_support::concat;
using testing_support::exitOrKillWaiting;
using testing_support::exitUnlessItWaitsForAFlock;
using testing_support::LockHolder;
using testing_support::programOf;
using testing_support::readFileText;
using testing_support::sortedNames;
using testing_support::statusOf;
using testing_support::TemporaryFolder;

struct ToolRun {
  int status;
  std::string err;
};

// `before` is shell commands run first, in the same shell.
ToolRun runTool(const TemporaryFolder& folder, const std::string& arguments,
                const std::string& before = "") {
  std::string errFile = folder.file("stderr.txt");
  std::string command =
      before + "'" + QVPREVIEW_PATH + "' " + arguments + " >/dev/null 2>'" + errFile + "'";
  int status = std::system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFileText(errFile)};
}

// Pixel positions at 240 dpi of printer columns and dot rows on the sheet.
constexpr double pixelsPerPoint = 240.0 / 72;
int x(double column) {
  return static_cast<int>((18 + column * 0.6) * pixelsPerPoint);
}
int y(double row) {
  return static_cast<int>((18 + row) * pixelsPerPoint);
}
int chartRowTop(int row) {
  return fixture::topRuleRow + 2 * row;
}

class RenderedChartPage : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new TemporaryFolder;
    std::string input = folder_->write("PRINTER.PRN", fixture::chartPageStream());
    ToolRun run = runTool(*folder_, "'" + input + "' -o '" + folder_->file("chart.png") + "'");
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(run.err, "");
    ASSERT_FALSE(std::filesystem::exists(folder_->file("chart-2.png")));
    png_ = new PngProbe(PngProbe::fromFile(folder_->file("chart-1.png")));
  }
  static void TearDownTestSuite() {
    delete png_;
    delete folder_;
  }

  static TemporaryFolder* folder_;
  static PngProbe* png_;
};

TemporaryFolder* RenderedChartPage::folder_ = nullptr;
PngProbe* RenderedChartPage::png_ = nullptr;

TEST_F(RenderedChartPage, IsALetterSheetAt240Dpi) {
  EXPECT_EQ(png_->width(), 2040);
  EXPECT_EQ(png_->height(), 2640);
}

TEST_F(RenderedChartPage, TitleAndDateStandOnTheirLine) {
  int top = y(fixture::titleLineRow);
  int bottom = y(fixture::titleLineRow + 9);
  EXPECT_GT(png_->darkShare(x(0), top, x(22 * 12), bottom), 0.08);
  EXPECT_EQ(png_->darkShare(x(22 * 12) + 2, top, x(65 * 12) - 2, bottom), 0.0);
  EXPECT_GT(png_->darkShare(x(65 * 12), top, x(79 * 12), bottom), 0.08);
  EXPECT_EQ(png_->darkShare(0, 0, png_->width(), top - 2), 0.0);
}

TEST_F(RenderedChartPage, ChartHasSolidRulesAndLandAndOpenSea) {
  int topRule = fixture::topRuleRow;
  EXPECT_GT(png_->darkShare(x(2), y(topRule + 6) + 1, x(950), y(topRule + 8) - 1), 0.99);
  int bottomRule = fixture::bottomRuleRow;
  EXPECT_GT(png_->darkShare(x(2), y(bottomRule + 6) + 1, x(950), y(bottomRule + 8) - 1), 0.99);
  // Every row's land reaches at least 16 columns in from the right edge.
  EXPECT_GT(png_->darkShare(x(937), y(topRule + 8), x(951), y(bottomRule + 6)), 0.99);
  // Columns 505-590 are sea in every row; rows 60-140 hold no mark.
  EXPECT_EQ(png_->darkShare(x(505), y(chartRowTop(60)), x(590), y(chartRowTop(140))), 0.0);
  // The left border runs unbroken from rule to rule.
  EXPECT_GT(png_->darkShare(x(0) + 1, y(topRule + 6), x(1), y(bottomRule + 8)), 0.99);
}

TEST_F(RenderedChartPage, MarksAndTheirLabelsPrintBesideTheCoast) {
  for (int row : {50, 150, 250}) {
    int markTop = chartRowTop(row) + 5;
    EXPECT_GT(png_->darkShare(x(500) + 1, y(markTop) + 1, x(503) - 1, y(markTop + 3) - 1), 0.95)
        << "row " << row;
    EXPECT_GT(png_->darkShare(x(503), y(chartRowTop(row)), x(563), y(chartRowTop(row) + 9)), 0.02)
        << "row " << row;
  }
}

TEST_F(RenderedChartPage, VesselBlockSitsUnderTheChartAndNothingBelow) {
  struct Field {
    int row;
    int column;
    int characters;
  };
  for (const Field& f :
       {Field{fixture::vesselLineRow, 0, 17}, Field{fixture::vesselLineRow, 60, 15},
        Field{fixture::registrationLineRow, 0, 22}, Field{fixture::registrationLineRow, 54, 22}}) {
    EXPECT_GT(png_->darkShare(x(f.column * 12), y(f.row), x((f.column + f.characters) * 12),
                              y(f.row + 9)),
              0.08)
        << "line at row " << f.row << ", column " << f.column;
  }
  EXPECT_EQ(png_->darkShare(x(17 * 12) + 2, y(fixture::vesselLineRow), x(60 * 12) - 2,
                            y(fixture::vesselLineRow + 9)),
            0.0);
  EXPECT_EQ(png_->darkShare(0, y(fixture::registrationLineRow + 9), png_->width(), png_->height()),
            0.0);
}

TEST_F(RenderedChartPage, MarginsStayWhite) {
  EXPECT_EQ(png_->darkShare(0, 0, x(0) - 2, png_->height()), 0.0);
  EXPECT_EQ(png_->darkShare(x(952) + 2, 0, png_->width(), png_->height()), 0.0);
}

TEST(QvpreviewTool, FailuresGiveANonZeroStatusAndNameTheFile) {
  TemporaryFolder folder;
  std::string missing = folder.file("missing.prn");
  ToolRun run = runTool(folder, "'" + missing + "' -o '" + folder.file("chart.pdf") + "'");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("qvpreview: " + missing + ": cannot be opened"), std::string::npos)
      << run.err;

  std::string cut = folder.write("cut.prn", {'A', 0x1b, 0x4c, 0x05});
  run = runTool(folder, "'" + cut + "' -o '" + folder.file("cut.pdf") + "'");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("qvpreview: " + cut + ": byte offset 1: error: "), std::string::npos)
      << run.err;
  EXPECT_TRUE(std::filesystem::exists(folder.file("cut.pdf")));

  run = runTool(folder, "--dpi 0");
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("--dpi takes"), std::string::npos) << run.err;
}

TEST(QvpreviewTool, ReadsStandardInputAndWritesThePdfOnStandardOutput) {
  TemporaryFolder folder;
  std::string input = folder.write("PRINTER.PRN", fixture::chartPageStream());
  ASSERT_EQ(runTool(folder, "'" + input + "' -o '" + folder.file("file.pdf") + "'").status, 0);
  const std::string command = std::string("'") + QVPREVIEW_PATH + "' - -o - < '" + input + "' > '" +
                              folder.file("piped.pdf") + "'";
  const int status = std::system(command.c_str());
  ASSERT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
  const std::string piped = readFileText(folder.file("piped.pdf"));
  EXPECT_TRUE(piped.starts_with("%PDF-"));
  EXPECT_TRUE(piped == readFileText(folder.file("file.pdf"))) << "the PDFs differ";

  std::string cut = folder.write("cut.prn", {'A', 0x1b, 0x4c, 0x05});
  ToolRun run = runTool(folder, "- -o - < '" + cut + "'");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("qvpreview: standard input: byte offset 1: error: "), std::string::npos)
      << run.err;
}

// qvchart keeps its spool command's pipe open for the whole session: a chart
// must come out while the pipe is still open, not when it closes.
TEST(QvpreviewTool, EachPageGoesOutAsSoonAsItIsFedOut) {
  TemporaryFolder folder;
  // The page command runs in the folder qvpreview runs in.
  const std::string line = "cd '" + folder.file("") + "' && '" + QVPREVIEW_PATH +
                           "' --each-page 'cat > page.part && mv page.part "
                           "page-$QVPREVIEW_PAGE.pdf' - 2> stderr.txt";
  FILE* pipe = ::popen(line.c_str(), "w");
  ASSERT_NE(pipe, nullptr);
  const fixture::Bytes page = fixture::chartPageStream();
  std::fwrite(page.data(), 1, page.size(), pipe);
  std::fflush(pipe);
  const std::string first = folder.file("page-1.pdf");
  for (int wait = 0; wait < 200 && !std::filesystem::exists(first); ++wait) {
    ::usleep(50000);
  }
  EXPECT_TRUE(std::filesystem::exists(first)) << "the page waited for the end of the stream";
  EXPECT_FALSE(std::filesystem::exists(folder.file("page-2.pdf")));
  std::fwrite(page.data(), 1, page.size(), pipe);
  const int status = ::pclose(pipe);
  EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0)
      << readFileText(folder.file("stderr.txt"));
  EXPECT_TRUE(readFileText(first).starts_with("%PDF-"));
  EXPECT_TRUE(std::filesystem::exists(folder.file("page-2.pdf")));
}

// A signal that ends qvpreview while a page's command runs ends that command
// with it, before the command has done anything with the page: an lp there
// never prints a page it had only part of.
TEST(QvpreviewTool, ASignalThatEndsEachPageEndsItsPageCommandFirst) {
  for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(strsignal(signal));
    TemporaryFolder folder;
    const std::string stream = folder.write("chart.prn", fixture::chartPageStream());
    const std::string pidFile = folder.file("command.pid");
    const std::string command =
        "echo $$ > '" + pidFile + "'; sleep 30; cat > '" + folder.file("page.pdf") + "'";
    const pid_t preview = ::fork();
    ASSERT_GE(preview, 0);
    if (preview == 0) {
      ::execl(QVPREVIEW_PATH, "qvpreview", "--each-page", command.c_str(), stream.c_str(),
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    std::string written;
    for (int wait = 0; wait < 400 && written.find('\n') == std::string::npos; ++wait) {
      ::usleep(25000);
      written = readFileText(pidFile);
    }
    ASSERT_NE(written.find('\n'), std::string::npos) << "the page command never started";
    const pid_t shell = std::stoi(written);
    ::kill(preview, signal);
    int status = 0;
    ASSERT_EQ(::waitpid(preview, &status, 0), preview);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "status " << status;
    const bool outlived = ::kill(shell, 0) == 0;
    EXPECT_FALSE(outlived) << "the page command outlived qvpreview";
    if (outlived) {
      ::kill(shell, SIGKILL);
    }
    EXPECT_FALSE(std::filesystem::exists(folder.file("page.pdf")));
  }
}

const fixture::Bytes helloPage = {'H', 'E', 'L', 'L', 'O', '\r', '\n'};
const fixture::Bytes formFeed = {0x0c};

// How the disk fills: a file system of 64 KiB of its own (where mounting one
// is allowed), or a limit on the size of a file.
enum class Fault { fullDisk, fileSizeLimit };

struct FaultCase {
  std::string name;
  Fault fault;
  std::string outputs;  // the -o options, in the folder "out"
  std::string reason;
};

void PrintTo(const FaultCase& c, std::ostream* out) {
  *out << c.name;
}

class WriteFaultTest : public testing::TestWithParam<FaultCase> {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(out_);
    if (GetParam().fault == Fault::fullDisk) {
      disk_.emplace(out_);
      QVCHART_NEEDS(disk_->missing());
    }
  }

  TemporaryFolder folder_;
  std::filesystem::path out_ = folder_ / "out";
  std::optional<testing_support::SmallDisk> disk_;
};

// The old outputs (a PDF of 1.1 kB and a PNG of 11 kB) take 16 KiB of the
// disk; the new PDF (16 kB) and first PNG page (16 kB at 300 dpi) still fit,
// the second page (67 kB) no longer does, nor under a limit of 30 KiB a file.
// However far the run got, the old outputs stay as they were and no new file
// is left.
TEST_P(WriteFaultTest, AFailedRunLeavesTheOldOutputsAndNothingNew) {
  const std::string old = folder_.write("old.prn", helloPage);
  ASSERT_EQ(runTool(folder_, "'" + old + "' -o '" + (out_ / "out.pdf").string() + "' -o '" +
                                 (out_ / "out.png").string() + "'")
                .status,
            0);
  const std::string oldPdf = readFileText(out_ / "out.pdf");
  const std::string oldPng = readFileText(out_ / "out-1.png");
  const std::string input =
      folder_.write("new.prn", concat({helloPage, formFeed, fixture::chartPageStream()}));
  std::string outputs = GetParam().outputs;
  for (std::size_t at = outputs.find("OUT"); at != std::string::npos; at = outputs.find("OUT")) {
    outputs.replace(at, 3, out_.string());
  }
  const ToolRun run = runTool(folder_, "'" + input + "' --dpi 300 " + outputs,
                              GetParam().fault == Fault::fileSizeLimit ? "ulimit -f 60; " : "");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "qvpreview: " + (out_ / "out-2.png").string() +
                         ": cannot be written: " + GetParam().reason + "\n");
  EXPECT_TRUE(readFileText(out_ / "out.pdf") == oldPdf) << "the old PDF changed";
  EXPECT_TRUE(readFileText(out_ / "out-1.png") == oldPng) << "the old PNG changed";
  EXPECT_EQ(sortedNames(out_), (std::vector<std::string>{"out-1.png", "out.pdf"}));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Faults, WriteFaultTest,
    testing::Values(
        FaultCase{"FullDiskPngSet",       Fault::fullDisk,      "-o OUT/out.png",
                  "No space left on device"},
        FaultCase{"FullDiskPdfThenPngs",  Fault::fullDisk,      "-o OUT/out.pdf -o OUT/out.png",
                  "No space left on device"},
        FaultCase{"SizeLimitPngSet",      Fault::fileSizeLimit, "-o OUT/out.png",
                  "File too large"},
        FaultCase{"SizeLimitPdfThenPngs", Fault::fileSizeLimit, "-o OUT/out.pdf -o OUT/out.png",
                  "File too large"}),
    [](const testing::TestParamInfo<FaultCase>& param) { return param.param.name; });
// clang-format on

// An output that is the printer stream itself, by a link or as standard
// input, is refused before anything is written, the other outputs too.
struct SameFileCase {
  std::string name;
  std::string link;       // made in the folder "work" to its in.prn: "soft NAME" or "hard NAME"
  std::string arguments;  // run in "work"
  std::string input;      // how the report names the stream
  std::string refused;    // the output refused
};

void PrintTo(const SameFileCase& c, std::ostream* out) {
  *out << c.name;
}

class SameFileTest : public testing::TestWithParam<SameFileCase> {};

TEST_P(SameFileTest, AnOutputThatIsTheInputIsRefused) {
  const SameFileCase& c = GetParam();
  TemporaryFolder folder;
  const std::filesystem::path work = folder / "work";
  std::filesystem::create_directory(work);
  const fixture::Bytes stream = concat({helloPage, formFeed, helloPage});
  folder.write("work/in.prn", stream);
  const std::string linkName = c.link.substr(5);
  if (c.link.starts_with("soft")) {
    std::filesystem::create_symlink("in.prn", work / linkName);
  } else {
    std::filesystem::create_hard_link(work / "in.prn", work / linkName);
  }
  const ToolRun run = runTool(folder, c.arguments, "cd '" + work.string() + "' && ");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "qvpreview: " + c.refused + ": is the same file as " + c.input +
                         ": the printer stream is not written over\n");
  EXPECT_TRUE(readFileText(work / "in.prn") == std::string(stream.begin(), stream.end()))
      << "the stream changed";
  std::vector<std::string> expected = {"in.prn", linkName};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(sortedNames(work), expected);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Links, SameFileTest,
    testing::Values(
        SameFileCase{"LinkedPdf",      "soft out.pdf",   "in.prn -o first.pdf -o out.pdf",
                     "in.prn",         "out.pdf"},
        SameFileCase{"LinkedPngPage",  "soft out-2.png", "in.prn -o out.png",
                     "in.prn",         "out-2.png"},
        SameFileCase{"HardLinkedPdf",  "hard out.pdf",   "in.prn -o out.pdf",
                     "in.prn",         "out.pdf"},
        SameFileCase{"StandardInput",  "soft in.pdf",    "- -o out.png -o in.pdf < in.prn",
                     "standard input", "in.pdf"}),
    [](const testing::TestParamInfo<SameFileCase>& param) { return param.param.name; });
// clang-format on

// Starts qvpreview with `args`, its output into out.txt and its errors into
// stderr.txt of `folder`.
pid_t startTool(const TemporaryFolder& folder, const std::vector<std::string>& args) {
  const std::string out = folder.file("out.txt");
  const std::string err = folder.file("stderr.txt");
  const pid_t child = ::fork();
  if (child == 0) {
    std::vector<char*> argv{const_cast<char*>("qvpreview")};
    for (const std::string& arg : args) {
      argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    if (std::freopen(out.c_str(), "w", stdout) == nullptr ||
        std::freopen(err.c_str(), "w", stderr) == nullptr) {
      ::_exit(126);
    }
    ::execv(QVPREVIEW_PATH, argv.data());
    ::_exit(127);
  }
  return child;
}

const fixture::Bytes twoPages = concat({helloPage, formFeed, helloPage});

// A folder "work" holding in.prn of two pages, for runs that meet other
// writers of their outputs.
struct WorkFolder {
  WorkFolder() {
    std::filesystem::create_directory(work);
    input = folder.write("work/in.prn", twoPages);
  }
  std::string file(const std::string& name) const { return (work / name).string(); }
  // The -o options of `outputs`, after the stream.
  std::vector<std::string> arguments(const std::vector<std::string>& outputs) const {
    std::vector<std::string> args{input};
    for (const std::string& output : outputs) {
      args.insert(args.end(), {"-o", file(output)});
    }
    return args;
  }
  // What qvpreview writes of in.prn with nobody else at its outputs:
  // out.pdf, out-1.png and out-2.png.
  std::map<std::string, std::string> writtenAlone() const {
    const std::filesystem::path alone = folder / "alone";
    std::filesystem::create_directory(alone);
    const ToolRun run = runTool(folder, "'" + input + "' -o '" + (alone / "out.pdf").string() +
                                            "' -o '" + (alone / "out.png").string() + "'");
    EXPECT_EQ(run.status, 0) << run.err;
    std::map<std::string, std::string> written;
    for (const char* name : {"out.pdf", "out-1.png", "out-2.png"}) {
      written[name] = readFileText(alone / name);
    }
    return written;
  }

  TemporaryFolder folder;
  std::filesystem::path work = folder / "work";
  std::string input;
};

struct HeldOutputCase {
  std::string name;
  std::vector<std::string> outputs;  // the -o names in "work"
  std::string held;                  // the output another process holds
  std::vector<std::string> written;  // the files the run writes, in order
};

void PrintTo(const HeldOutputCase& c, std::ostream* out) {
  *out << c.name;
}

class HeldOutputTest : public testing::TestWithParam<HeldOutputCase> {};

// While another process holds one output, nothing of the run is written, not
// even a staged file of an output nobody holds; once it lets go, every
// output is written as a run with nobody in its way writes it.
TEST_P(HeldOutputTest, ARunWaitsForTheHolderAndWritesOnceItLetsGo) {
  const HeldOutputCase& c = GetParam();
  WorkFolder folder;
  const std::map<std::string, std::string> alone = folder.writtenAlone();
  for (const std::string& name : c.written) {
    testing_support::writeFile(folder.work / name, "old");
  }
  const std::vector<std::string> namesBefore = sortedNames(folder.work);
  LockHolder holder(folder.work / c.held);
  ASSERT_TRUE(holder.holds());
  const pid_t run = startTool(folder.folder, folder.arguments(c.outputs));
  ASSERT_EQ(exitUnlessItWaitsForAFlock(run), std::nullopt)
      << "it did not wait: " << readFileText(folder.folder / "stderr.txt");
  std::vector<std::string> namesWaiting = sortedNames(folder.work);
  std::erase_if(namesWaiting, [](const std::string& name) { return name.ends_with(".lock"); });
  EXPECT_EQ(namesWaiting, namesBefore);
  for (const std::string& name : c.written) {
    EXPECT_EQ(readFileText(folder.work / name), "old") << name;
  }
  holder.letGo();
  ASSERT_EQ(statusOf(run), 0) << readFileText(folder.folder / "stderr.txt");
  std::string listed;
  for (const std::string& name : c.written) {
    listed += folder.file(name) + "\n";
    EXPECT_TRUE(readFileText(folder.work / name) == alone.at(name)) << name << " differs";
  }
  EXPECT_EQ(readFileText(folder.folder / "out.txt"), listed);
  EXPECT_EQ(readFileText(folder.folder / "stderr.txt"), "");
  EXPECT_EQ(sortedNames(folder.work), namesBefore);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Outputs, HeldOutputTest,
    testing::Values(
        HeldOutputCase{"Pdf",               {"out.pdf"},            "out.pdf",
                       {"out.pdf"}},
        HeldOutputCase{"SecondPageOfASet",  {"out.png"},            "out-2.png",
                       {"out-1.png", "out-2.png"}},
        HeldOutputCase{"PdfAfterASet",      {"out.png", "out.pdf"}, "out.pdf",
                       {"out-1.png", "out-2.png", "out.pdf"}}),
    [](const testing::TestParamInfo<HeldOutputCase>& param) { return param.param.name; });
// clang-format on

// A run kept waiting for more than 2 seconds says who holds the output and
// how to stop waiting, then writes it once the holder lets go.
TEST(QvpreviewTool, AWaitOfMoreThanTwoSecondsSaysWhoHoldsTheOutput) {
  WorkFolder folder;
  LockHolder holder(folder.work / "out.pdf");
  ASSERT_TRUE(holder.holds());
  const std::string note = "qvpreview: waiting for " + folder.file("out.pdf") + ", which process " +
                           std::to_string(holder.pid()) + " (" + programOf(holder.pid()) +
                           ") is writing; Ctrl-C stops waiting, and --no-wait does not wait\n";
  const pid_t run = startTool(folder.folder, folder.arguments({"out.pdf"}));
  const std::filesystem::path err = folder.folder / "stderr.txt";
  while (readFileText(err).empty() && testing_support::running(run)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(readFileText(err), note);
  holder.letGo();
  EXPECT_EQ(statusOf(run), 0);
  EXPECT_EQ(readFileText(err), note);
  EXPECT_EQ(readFileText(folder.folder / "out.txt"), folder.file("out.pdf") + "\n");
}

struct LeftoverCase {
  std::string name;
  std::string output;    // the -o name in "work"
  std::string stagedOf;  // the file of the output whose staged files are left
};

void PrintTo(const LeftoverCase& c, std::ostream* out) {
  *out << c.name;
}

class LeftoverTest : public testing::TestWithParam<LeftoverCase> {};

// A staged file of an output that nobody holds, left by a writer that was
// killed, is removed and named; one a live writer holds stays, and so do a
// staged file of another file and a file of the user's whose name is only
// like a staged file's.
TEST_P(LeftoverTest, WhatAKilledWriterLeftIsRemovedAndNamed) {
  const LeftoverCase& c = GetParam();
  WorkFolder folder;
  const std::string left = files::stagedPath(folder.work / c.stagedOf, "AbC123");
  const std::string live = files::stagedPath(folder.work / c.stagedOf, "LiVe12");
  const std::string users = folder.file("." + c.stagedOf + ".backup");
  const std::string another = files::stagedPath(folder.work / "other.pdf", "AbC123");
  testing_support::writeFile(left, "half a page");
  testing_support::writeFile(live, "a page being written");
  testing_support::writeFile(users, "the user's");
  testing_support::writeFile(another, "another's");
  const int liveFd = ::open(live.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(liveFd, LOCK_EX), 0);
  const ToolRun run =
      runTool(folder.folder, "'" + folder.input + "' -o '" + folder.file(c.output) + "'");
  ::close(liveFd);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "qvpreview: note: removed " + left + ", left by a writer that was stopped\n");
  EXPECT_FALSE(std::filesystem::exists(left));
  EXPECT_EQ(readFileText(live), "a page being written");
  EXPECT_EQ(readFileText(users), "the user's");
  EXPECT_EQ(readFileText(another), "another's");
  EXPECT_FALSE(std::filesystem::exists(files::TargetLock::lockFile(folder.work / c.stagedOf)));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Outputs, LeftoverTest,
    testing::Values(
        LeftoverCase{"Pdf",              "out.pdf", "out.pdf"},
        LeftoverCase{"SecondPageOfASet", "out.png", "out-2.png"}),
    [](const testing::TestParamInfo<LeftoverCase>& param) { return param.param.name; });
// clang-format on

// One file named by several names, a PNG set named twice: nobody else holds
// them, so a wait would be the run's for a lock it holds itself. Each name
// is written as before.
TEST(QvpreviewTool, AnOutputNamedTwiceIsLockedOnce) {
  WorkFolder folder;
  const std::map<std::string, std::string> alone = folder.writtenAlone();
  testing_support::writeFile(folder.work / "out.pdf", "old");
  std::filesystem::create_symlink("out.pdf", folder.work / "link.pdf");
  const pid_t run = startTool(
      folder.folder, folder.arguments({"out.pdf", "./out.pdf", "link.pdf", "out.png", "out.png"}));
  ASSERT_EQ(exitOrKillWaiting(run), 0) << readFileText(folder.folder / "stderr.txt");
  EXPECT_EQ(readFileText(folder.folder / "out.txt"),
            folder.file("out.pdf") + "\n" + folder.file("./out.pdf") + "\n" +
                folder.file("link.pdf") + "\n" + folder.file("out-1.png") + "\n" +
                folder.file("out-2.png") + "\n" + folder.file("out-1.png") + "\n" +
                folder.file("out-2.png") + "\n");
  EXPECT_EQ(readFileText(folder.folder / "stderr.txt"), "");
  for (const char* name : {"out.pdf", "out-1.png", "out-2.png"}) {
    EXPECT_TRUE(readFileText(folder.work / name) == alone.at(name)) << name << " differs";
  }
  EXPECT_TRUE(std::filesystem::is_symlink(folder.work / "link.pdf"));
  EXPECT_EQ(sortedNames(folder.work),
            (std::vector<std::string>{"in.prn", "link.pdf", "out-1.png", "out-2.png", "out.pdf"}));
}

}  // namespace
}  // namespace qvchart::preview
