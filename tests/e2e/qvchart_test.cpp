// The real qvchart in a real terminal: the menu as drawn, the hand-overs to
// the sibling programs (stubs on PATH), the size notice, Ctrl-C and the error
// report.

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/tmux_session.h"

namespace qvchart::e2e {
namespace {

using Rows = TmuxSession::Rows;
using Layer = TmuxSession::Layer;

constexpr const char* qvchartBinary = QVCHART_BINARY;
// For the sanitizer build: leaks of the libraries that the program cannot help.
constexpr const char* leakSuppressions = LEAK_SUPPRESSIONS;
constexpr const char* defaultsLine = "MY BOAT,CAPT NEMO,WXY1234,FL1234AB,X,DAT,Y,7980W,7980Y\r\n";
constexpr const char* tooSmallNotice = "QVCHART NEEDS A TERMINAL OF AT LEAST 80 x 25";
constexpr const char* invalidNotice = "*****  INVALID SELECTION.... Please re-enter  ******";
constexpr const char* menuPrompt = "ENTER SELECTION BY NUMBER";

// A row of `width` blanks with each text placed at its 1-based column.
std::string row(std::vector<std::pair<int, std::string>> texts, int width = 80) {
  std::string line(static_cast<std::size_t>(width), ' ');
  for (const auto& [column, text] : texts) {
    line.replace(static_cast<std::size_t>(column - 1), text.size(), text);
  }
  return line;
}

Rows blankScreen(int columns = 80, int rows = 25) {
  return Rows(static_cast<std::size_t>(rows), row({}, columns));
}

// The charting menu on the fixture's data: an empty LOCATION.DAT.
Rows menuScreen() {
  Rows screen = blankScreen();
  screen[0] =
      row({{1, "THE LORAN TRAXIUM                  *RV03.1*"}, {56, "By Quillanbrok Services"}});
  screen[1] = row({{1, "RECORD COUNT: 0"}, {57, "FILENAME: LOCATION.DAT"}});
  screen[2] = row({{32, "CHARTING MENU"}});
  const std::vector<std::string> items = {
      "1.  CHART SELECTED WAYPOINTS",    "              25 MILE LIMIT",
      "2.  CHART ALL WAYPOINTS",         "              25 MILE LIMIT",
      "3.  CHART ALL WAYPOINTS",         "              50 MILE LIMIT",
      "4.  CHART ALL WAYPOINTS",         "              ANCLOTE",
      "5.  RETURN TO MAIN LORAN PROGRAM"};
  for (std::size_t i = 0; i < items.size(); ++i) {
    screen[4 + i] = row({{25, items[i]}});
  }
  screen[14] = row({{10, "THESE PRINT FUNCTIONS REQUIRE AN EPSON PRINTER OR A CLONE."}});
  screen[16] = row({{8, "MENU ITEM THREE REQUIRES A WIDE CARRAIGE PRINTER OR IT WILL BOMB!"}});
  screen[21] = row({{25, menuPrompt}});
  return screen;
}

// The first `columns` cells of the first `rows` rows.
Rows topLeft(const Rows& screen, int columns = 80, int rows = 25) {
  Rows corner;
  for (int r = 0; r < rows && r < static_cast<int>(screen.size()); ++r) {
    corner.push_back(
        screen[static_cast<std::size_t>(r)].substr(0, static_cast<std::size_t>(columns)));
  }
  return corner;
}

class QvchartTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::available()) {
      GTEST_SKIP() << "tmux is not installed: the terminal tests need it";
    }
    writeFile(folder_ / "DEFAULTS", defaultsLine);
    writeFile(folder_ / "LOCATION.DAT", "");
    const std::filesystem::path stubs = folder_ / "stubs";
    std::filesystem::create_directory(stubs);
    for (const char* sibling : {"QV", "QVW", "QVA"}) {
      const std::filesystem::path stub = stubs / sibling;
      // Runs in the folder qvchart ran in, which the hand-over keeps.
      writeFile(stub, std::string("#!/bin/sh\nprintf '%s\\n' ") + sibling + " >> handed-over\n");
      std::filesystem::permissions(stub, std::filesystem::perms::owner_all);
    }
  }

  // Starts qvchart through the shell command line `command`, in which
  // QVCHART stands for the quoted path of the binary.
  void start(const std::string& command = "exec QVCHART", int columns = 80, int rows = 25) {
    std::string line = command;
    line.replace(line.find("QVCHART"), 7, shellQuoted(qvchartBinary));
    TmuxOptions options;
    options.columns = columns;
    options.rows = rows;
    options.folder = folder_.path();
    const char* path = std::getenv("PATH");
    options.environment = {
        {"QVCHART_PRINTER", (folder_ / "printer.out").string()},
        {"PATH", (folder_ / "stubs").string() + ":" + (path != nullptr ? path : "/usr/bin:/bin")},
        {"LSAN_OPTIONS", std::string("print_suppressions=0:suppressions=") + leakSuppressions}};
    options.command = line;
    session_ = std::make_unique<TmuxSession>(options);
  }

  // Starts qvchart so that the terminal modes before and after it are kept
  // in the files modes-before and modes-after, its process id in
  // qvchart.pid and its standard error in errors; the pane's exit status is
  // qvchart's.
  void startRecordingModes() {
    start(
        "stty -g > modes-before; "
        "sh -c 'echo $$ > qvchart.pid; exec \"$0\"' QVCHART 2> errors; "
        "status=$?; stty -g > modes-after; exit $status");
  }

  // Waits for the screen to show `expected` in its top-left corner; shows
  // the difference when it does not.
  void expectScreen(const Rows& expected) {
    const auto [shown, last] = session_->waitForScreen(expected);
    if (!shown) {
      const auto columns = static_cast<int>(expected.front().size());
      EXPECT_EQ(TmuxSession::joined(topLeft(last, columns, static_cast<int>(expected.size()))),
                TmuxSession::joined(expected));
    }
  }

  std::string describe() const {
    return session_->paneState() + "\nhanded over to: " + handedOverTo() + "\n" +
           TmuxSession::joined(session_->capturePane());
  }

  std::string handedOverTo() const { return readFile(folder_ / "handed-over").value_or(""); }

  ScratchFolder folder_;
  std::unique_ptr<TmuxSession> session_;
};

TEST_F(QvchartTest, DrawsTheMenuCellForCell) {
  start();
  expectScreen(menuScreen());
}

TEST_F(QvchartTest, DrawsTheMenuInItsColours) {
  start();
  expectScreen(menuScreen());
  const Rows foregrounds = session_->captureColours(Layer::foreground);
  const Rows backgrounds = session_->captureColours(Layer::background);
  // White (7) text everywhere, bright white (15) printer notices, the prompt
  // yellow (14, the terminal's bright yellow 11), all on black.
  Rows expected(25, std::string(80, '7'));
  expected[14] = row({{10, std::string(58, 'f')}}).replace(0, 9, 9, '7');
  expected[14].replace(67, 13, 13, '7');
  expected[16] = std::string(7, '7') + std::string(65, 'f') + std::string(8, '7');
  expected[21] = std::string(24, '7') + std::string(25, 'b') + std::string(31, '7');
  EXPECT_EQ(TmuxSession::joined(foregrounds), TmuxSession::joined(expected));
  EXPECT_EQ(TmuxSession::joined(backgrounds), TmuxSession::joined(Rows(25, std::string(80, '0'))));
}

TEST_F(QvchartTest, ALargerTerminalShowsTheScreenTopLeftInTheBorderColour) {
  start("exec QVCHART", 100, 30);
  expectScreen(menuScreen());
  const Rows backgrounds = session_->captureColours(Layer::background);
  Rows expected(30, std::string(100, '2'));
  for (int r = 0; r < 25; ++r) {
    expected[static_cast<std::size_t>(r)].replace(0, 80, 80, '0');
  }
  EXPECT_EQ(TmuxSession::joined(backgrounds), TmuxSession::joined(expected));
}

struct HandOverCase {
  std::string key;  // by tmux name
  std::string sibling;
};

void PrintTo(const HandOverCase& handOver, std::ostream* out) {
  *out << handOver.key << " -> " << handOver.sibling;
}

class HandOverTest : public QvchartTest, public testing::WithParamInterface<HandOverCase> {};

TEST_P(HandOverTest, LeavesAClearedScreenAndStartsTheSibling) {
  start();
  ASSERT_TRUE(session_->waitForTextAt(22, 25, menuPrompt));
  session_->sendKeys({GetParam().key});
  EXPECT_EQ(session_->waitForExit(), 0) << describe();
  EXPECT_EQ(handedOverTo(), GetParam().sibling + "\n");
  Rows expected = blankScreen();
  if (GetParam().sibling == "QVA") {
    expected[11] = row({{30, "LOADING PROGRAM..."}});
  }
  EXPECT_EQ(TmuxSession::joined(session_->capturePane()), TmuxSession::joined(expected));
  EXPECT_EQ(readFile(folder_ / "printer.out"), "\r\n");
}

INSTANTIATE_TEST_SUITE_P(MenuKeys, HandOverTest,
                         testing::Values(HandOverCase{"Escape", "QV"}, HandOverCase{"F10", "QV"},
                                         HandOverCase{"E", "QV"}, HandOverCase{"e", "QV"},
                                         HandOverCase{"5", "QV"}, HandOverCase{"3", "QVW"},
                                         HandOverCase{"4", "QVA"}),
                         [](const testing::TestParamInfo<HandOverCase>& param) {
                           return param.param.key + "_" + param.param.sibling;
                         });

class InvalidKeyTest : public QvchartTest, public testing::WithParamInterface<std::string> {};

TEST_P(InvalidKeyTest, GivesTheNoticeThenTheMenuAgain) {
  start();
  ASSERT_TRUE(session_->waitForTextAt(22, 25, menuPrompt));
  session_->sendKeys({GetParam()});
  Rows notice = blankScreen();
  notice[11] = row({{17, invalidNotice}});
  expectScreen(notice);
  expectScreen(menuScreen());
  session_->sendKeys({"5"});
  EXPECT_EQ(session_->waitForExit(), 0) << describe();
  EXPECT_EQ(handedOverTo(), "QV\n");
  EXPECT_EQ(readFile(folder_ / "printer.out"), "\r\n\r\n");
}

// Keys whose sequences begin with Escape, the function key next to F10, and
// a key that is neither digit nor E.
INSTANTIATE_TEST_SUITE_P(MenuKeys, InvalidKeyTest,
                         testing::Values("Up", "Home", "F9", "F11", "Enter", "x", "0"),
                         [](const testing::TestParamInfo<std::string>& param) {
                           return param.param;
                         });

TEST_F(QvchartTest, AKeyPressedDuringTheNoticeGoesToTheNextMenu) {
  start();
  ASSERT_TRUE(session_->waitForTextAt(22, 25, menuPrompt));
  session_->sendKeys({"Down"});
  ASSERT_TRUE(session_->waitForTextAt(12, 17, invalidNotice));
  session_->sendKeys({"3"});  // while the notice pauses
  EXPECT_EQ(session_->waitForExit(), 0) << describe();
  EXPECT_EQ(handedOverTo(), "QVW\n");
  EXPECT_EQ(readFile(folder_ / "printer.out"), "\r\n\r\n");
}

TEST_F(QvchartTest, KeysPressedTogetherAreTakenOneByOne) {
  start();
  ASSERT_TRUE(session_->waitForTextAt(22, 25, menuPrompt));
  session_->sendKeys({"Down", "F1", "4"});
  EXPECT_EQ(session_->waitForExit(), 0) << describe();
  EXPECT_EQ(handedOverTo(), "QVA\n");
  EXPECT_EQ(readFile(folder_ / "printer.out"), "\r\n\r\n\r\n");
}

TEST_F(QvchartTest, ATooSmallTerminalShowsTheNoticeUntilItIsResized) {
  start();
  ASSERT_TRUE(session_->waitForTextAt(22, 25, menuPrompt));
  for (const auto& [columns, rows] : {std::pair{79, 25}, std::pair{80, 24}, std::pair{40, 10}}) {
    SCOPED_TRACE(std::to_string(columns) + " x " + std::to_string(rows));
    session_->resize(columns, rows);
    Rows notice = blankScreen(columns, rows);
    notice[0] = std::string(tooSmallNotice).substr(0, static_cast<std::size_t>(columns));
    notice[0].resize(static_cast<std::size_t>(columns), ' ');
    expectScreen(notice);
    session_->resize(80, 25);
    expectScreen(menuScreen());
  }
  session_->sendKeys({"Escape"});
  EXPECT_EQ(session_->waitForExit(), 0) << describe();
  EXPECT_EQ(handedOverTo(), "QV\n");
}

TEST_F(QvchartTest, StartedInATooSmallTerminalItWaitsForALargerOne) {
  start("exec QVCHART", 40, 20);
  Rows notice = blankScreen(40, 20);
  notice[0] = std::string(tooSmallNotice).substr(0, 40);
  expectScreen(notice);
  session_->resize(90, 28);
  expectScreen(menuScreen());
}

TEST_F(QvchartTest, CtrlCEndsWithStatus130AndTheTerminalRestored) {
  startRecordingModes();
  ASSERT_TRUE(session_->waitForTextAt(22, 25, menuPrompt));
  session_->sendKeys({"C-c"});
  EXPECT_EQ(session_->waitForExit(), 130) << describe();
  EXPECT_EQ(readFile(folder_ / "modes-after"), readFile(folder_ / "modes-before"));
  EXPECT_EQ(handedOverTo(), "");
}

TEST_F(QvchartTest, CtrlCDuringANoticeEndsWithStatus130) {
  startRecordingModes();
  ASSERT_TRUE(session_->waitForTextAt(22, 25, menuPrompt));
  session_->sendKeys({"Up"});
  ASSERT_TRUE(session_->waitForTextAt(12, 17, invalidNotice));
  session_->sendKeys({"C-c"});
  EXPECT_EQ(session_->waitForExit(), 130) << describe();
  EXPECT_EQ(readFile(folder_ / "modes-after"), readFile(folder_ / "modes-before"));
}

TEST_F(QvchartTest, SigintEndsWithStatus130AndTheTerminalRestored) {
  startRecordingModes();
  ASSERT_TRUE(session_->waitForTextAt(22, 25, menuPrompt));
  const std::optional<std::string> pid = readFile(folder_ / "qvchart.pid");
  ASSERT_TRUE(pid);
  ASSERT_EQ(::kill(std::stoi(*pid), SIGINT), 0);
  EXPECT_EQ(session_->waitForExit(), 130) << describe();
  EXPECT_EQ(readFile(folder_ / "modes-after"), readFile(folder_ / "modes-before"));
}

TEST_F(QvchartTest, AMissingDefaultsFileIsReportedOnStandardErrorWithStatus1) {
  std::filesystem::remove(folder_ / "DEFAULTS");
  startRecordingModes();
  EXPECT_EQ(session_->waitForExit(), 1) << describe();
  const std::string errors = readFile(folder_ / "errors").value_or("");
  EXPECT_EQ(errors.rfind("qvchart: ", 0), 0u) << errors;
  EXPECT_NE(errors.find("DEFAULTS"), std::string::npos) << errors;
  EXPECT_EQ(readFile(folder_ / "modes-after"), readFile(folder_ / "modes-before"));
  EXPECT_EQ(handedOverTo(), "");
}

// Terminals of 8 colours, where bright colours are bold, and of none.
class TerminalTypeTest : public QvchartTest, public testing::WithParamInterface<std::string> {};

TEST_P(TerminalTypeTest, DrawsTheMenuCellForCell) {
  start("TERM=" + GetParam() + " exec QVCHART");
  expectScreen(menuScreen());
  session_->sendKeys({"Escape"});
  EXPECT_EQ(session_->waitForExit(), 0) << describe();
}

INSTANTIATE_TEST_SUITE_P(Terminals, TerminalTypeTest, testing::Values("screen", "vt100"),
                         [](const testing::TestParamInfo<std::string>& param) {
                           return param.param;
                         });

struct TerminalFailureCase {
  std::string name;
  std::string command;
  std::string report;
};

void PrintTo(const TerminalFailureCase& failure, std::ostream* out) {
  *out << failure.name;
}

class TerminalFailureTest : public QvchartTest,
                            public testing::WithParamInterface<TerminalFailureCase> {};

TEST_P(TerminalFailureTest, IsReportedOnStandardErrorWithStatus1) {
  start(GetParam().command);
  EXPECT_EQ(session_->waitForExit(), 1) << describe();
  EXPECT_EQ(readFile(folder_ / "errors"), GetParam().report);
  EXPECT_EQ(handedOverTo(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, TerminalFailureTest,
    testing::Values(
        TerminalFailureCase{
            "UnknownType", "TERM=no-such-terminal exec QVCHART 2> errors",
            "qvchart: cannot use the terminal: no full-screen support for terminal type "
            "\"no-such-terminal\"\n"},
        TerminalFailureCase{"NoType", "unset TERM; exec QVCHART 2> errors",
                            "qvchart: cannot use the terminal: TERM is not set\n"},
        TerminalFailureCase{"NoControllingTerminal", "exec setsid -w QVCHART 2> errors",
                            "qvchart: cannot open the terminal /dev/tty: No such device or "
                            "address\n"}),
    [](const testing::TestParamInfo<TerminalFailureCase>& param) { return param.param.name; });

}  // namespace
}  // namespace qvchart::e2e
