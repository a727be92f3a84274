// Runs the real qvpreview binary on a whole chart page and measures the PNG
// it writes: page size, and ink where the chart, the title and the vessel
// block must be and nowhere else.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <vector>

#include "tests/support/byte_join.h"
#include "tests/support/fixture_chart_page.h"
#include "tests/support/png_probe.h"
#include "tests/support/small_disk.h"
#include "tests/support/temporary_folder.h"

namespace qvchart::preview {
namespace {

using fixture::PngProbe;
using testing_support::concat;
using testing_support::readFileText;
using testing_support::sortedNames;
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
      if (!disk_->mounted()) {
        GTEST_SKIP() << "cannot mount a small file system here: " << disk_->failure();
      }
    }
  }

  TemporaryFolder folder_;
  std::filesystem::path out_ = folder_ / "out";
  std::optional<testing_support::SmallDisk> disk_;
};

// The old outputs (a PDF of 1.3 kB and a PNG of 11 kB) take 16 KiB of the
// disk; the new PDF (20 kB) and first PNG page (11 kB) still fit, the second
// page (39 kB) no longer does, nor under a limit of 30 KiB a file. However
// far the run got, the old outputs stay as they were and no new file is left.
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
  const ToolRun run = runTool(folder_, "'" + input + "' " + outputs,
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

}  // namespace
}  // namespace qvchart::preview
