// qvpreview's outputs as a run puts them in place, run in process with the
// system calls of files:: failing where a full disk or a failing device
// would fail them: every output is new, or every one as it was.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "base/fatal_error.h"
#include "files/target_lock.h"
#include "preview/preview_command_line.h"
#include "tests/support/byte_join.h"
#include "tests/support/failing_system_calls.h"
#include "tests/support/fixture_chart_page.h"
#include "tests/support/lock_holder.h"
#include "tests/support/process_state.h"
#include "tests/support/temporary_folder.h"

namespace qvchart::preview {
namespace {

using testing_support::concat;
using testing_support::FailingSystemCalls;
using testing_support::programOf;
using testing_support::readFileText;
using testing_support::sortedNames;
using testing_support::TemporaryFolder;
using Call = FailingSystemCalls::Call;
using Times = FailingSystemCalls::Times;

const fixture::Bytes helloPage = {'H', 'E', 'L', 'L', 'O', '\r', '\n'};
const fixture::Bytes worldPage = {'W', 'O', 'R', 'L', 'D', '\r', '\n'};
const fixture::Bytes formFeed = {0x0c};

struct RunOutcome {
  int status = -1;
  std::string out;
  std::string failure;  // what runPreview threw, if it did
};

RunOutcome runWith(const PreviewOptions& options) {
  std::ostringstream out;
  std::ostringstream err;
  RunOutcome run;
  try {
    run.status = runPreview(options, out, err);
  } catch (const base::FatalError& error) {
    run.failure = error.what();
  }
  run.out = out.str();
  return run;
}

// The folder "out" holding the outputs of an earlier run of one page, and
// a stream of two pages to render over them.
class OutputsFolder : public testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(out_);
    PreviewOptions first;
    first.input = folder_.write("old.prn", helloPage);
    first.outputs = {file("out.pdf"), file("out.png")};
    first.dotsPerInch = 30;
    ASSERT_EQ(runWith(first).status, 0);
    for (const std::string& name : sortedNames(out_)) {
      before_[name] = readFileText(out_ / name);
    }
  }

  PreviewOptions twoPages(const std::vector<std::string>& outputs) const {
    PreviewOptions options;
    options.input =
        folder_.write("new.prn", concat({worldPage, formFeed, fixture::chartPageStream()}));
    for (const std::string& output : outputs) {
      options.outputs.push_back(file(output));
    }
    options.dotsPerInch = 30;
    return options;
  }

  // Every file of "out" and what it holds.
  std::map<std::string, std::string> outputs() const {
    std::map<std::string, std::string> now;
    for (const std::string& name : sortedNames(out_)) {
      now[name] = readFileText(out_ / name);
    }
    return now;
  }

  std::string file(const std::string& name) const { return (out_ / name).string(); }

  TemporaryFolder folder_;
  std::filesystem::path out_ = folder_ / "out";
  std::map<std::string, std::string> before_;  // out.pdf and out-1.png
};

struct FailedCallCase {
  std::string name;
  std::vector<std::string> outputs;  // in "out"
  FailingSystemCalls::Failure failure;
  std::string failed;  // the output the report names
  std::string reason;
  TextFace face = TextFace::dots;
};

void PrintTo(const FailedCallCase& c, std::ostream* out) {
  *out << c.name;
}

class FailedCallTest : public OutputsFolder, public testing::WithParamInterface<FailedCallCase> {};

// However far the run got, the old outputs stay as they were and no new
// file is left beside them.
TEST_P(FailedCallTest, LeavesEveryOldOutputAsItWas) {
  const FailedCallCase& c = GetParam();
  PreviewOptions options = twoPages(c.outputs);
  options.face = c.face;
  RunOutcome run;
  {
    FailingSystemCalls calls(c.failure);
    run = runWith(options);
  }
  EXPECT_EQ(run.failure, file(c.failed) + ": cannot be written: " + c.reason);
  EXPECT_EQ(run.out, "") << "no file named as written";
  EXPECT_TRUE(outputs() == before_) << "the old outputs changed";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Faults, FailedCallTest,
    testing::Values(
        FailedCallCase{"FullDiskPngSet",         {"out.png"},
                       {Call::write, 1, ENOSPC, Times::fromThenOn, "out-2.png"},
                       "out-2.png", "No space left on device"},
        FailedCallCase{"FullDiskPdfThenPngs",    {"out.pdf", "out.png"},
                       {Call::write, 1, ENOSPC, Times::fromThenOn, "out-2.png"},
                       "out-2.png", "No space left on device"},
        // A PDF of the clean font, left unfinished, writes nothing more.
        FailedCallCase{"FullDiskCleanPdfThenPngs", {"out.pdf", "out.png"},
                       {Call::write, 1, ENOSPC, Times::fromThenOn, "out-2.png"},
                       "out-2.png", "No space left on device", TextFace::clean},
        FailedCallCase{"FailedSyncOfThePdf",     {"out.png", "out.pdf"},
                       {Call::sync, 1, EIO, Times::once, "out.pdf"},
                       "out.pdf", "Input/output error"},
        FailedCallCase{"SecondRenameFails",      {"out.png"},
                       {Call::rename, 2, EIO},
                       "out-2.png", "Input/output error"},
        FailedCallCase{"LastRenameFails",        {"out.pdf", "out.png"},
                       {Call::rename, 1, ENOSPC, Times::once, "out-2.png"},
                       "out-2.png", "No space left on device"}),
    [](const testing::TestParamInfo<FailedCallCase>& param) { return param.param.name; });
// clang-format on

// A run killed between two renames leaves some outputs new; the next run
// puts them back before anything else, so that one that fails too leaves
// every output as it was before the killed one.
TEST_F(OutputsFolder, TheNextRunPutsBackWhatARunKilledBetweenRenamesLeft) {
  const PreviewOptions options = twoPages({"out.pdf", "out.png"});
  const pid_t killed = ::fork();
  if (killed == 0) {
    FailingSystemCalls calls({Call::rename, 2, FailingSystemCalls::killed});
    runWith(options);
    ::_exit(0);
  }
  ASSERT_EQ(testing_support::statusOf(killed), 128 + SIGKILL);
  EXPECT_FALSE(outputs() == before_) << "the PDF is new";
  std::ostringstream out;
  std::ostringstream err;
  {
    FailingSystemCalls calls({Call::makeTemporary, 1, ENOSPC});
    EXPECT_THROW(runPreview(options, out, err), base::FatalError);
  }
  // Then the notes of the staged pages it removed, the second's among them
  // though the run never came to its page.
  EXPECT_TRUE(
      err.str().starts_with("qvpreview: note: " + files::restoredNote(file("out.pdf")) + "\n"))
      << err.str();
  EXPECT_TRUE(outputs() == before_) << "the old outputs changed";
}

// With --no-wait, a run that meets another's output leaves at once, saying
// who holds it, and writes nothing.
TEST_F(OutputsFolder, WithNoWaitARunLeavesAnOutputAnotherHolds) {
  testing_support::LockHolder holder(out_ / "out-2.png");
  ASSERT_TRUE(holder.holds());
  PreviewOptions options = twoPages({"out.pdf", "out.png"});
  options.noWait = true;
  const RunOutcome run = runWith(options);
  EXPECT_EQ(run.failure, file("out-2.png") + ": is being written by process " +
                             std::to_string(holder.pid()) + " (" + programOf(holder.pid()) + ")");
  EXPECT_EQ(run.out, "");
  holder.letGo();
  EXPECT_TRUE(outputs() == before_) << "the old outputs changed";
}

// A stream of `pages` pages, "HELLO" on each.
fixture::Bytes helloPages(std::size_t pages) {
  fixture::Bytes stream;
  for (std::size_t page = 0; page < pages; ++page) {
    if (page > 0) {
      stream.insert(stream.end(), formFeed.begin(), formFeed.end());
    }
    stream.insert(stream.end(), helloPage.begin(), helloPage.end());
  }
  return stream;
}

// Every page of a set is held from the time its page comes to after the
// last is in place, each by a lock file kept open, where the usual limit of
// open files allows 1024: the set has twice as many pages, and none of its
// staged pages is kept open. (A set of 10,000 pages, the most a stream
// holds, takes half a minute, most of it to sync each page to disk.)
TEST(PngSet, OfMorePagesThanTheUsualLimitOfOpenFilesIsWritten) {
  constexpr std::size_t pages = 2048;
  TemporaryFolder folder;
  PreviewOptions options;
  options.input = folder.write("many.prn", helloPages(pages));
  options.outputs = {folder.file("out.png")};
  options.dotsPerInch = minDotsPerInch;
  const pid_t run = ::fork();
  if (run == 0) {
    rlimit usual{};
    ::getrlimit(RLIMIT_NOFILE, &usual);
    usual.rlim_cur = 1024;
    ::setrlimit(RLIMIT_NOFILE, &usual);
    const RunOutcome outcome = runWith(options);
    ::_exit(outcome.status == 0 && outcome.failure.empty() ? 0 : 1);
  }
  ASSERT_EQ(testing_support::statusOf(run), 0);
  EXPECT_EQ(folder.names().size(), pages + 1);
  EXPECT_TRUE(std::filesystem::exists(folder / ("out-" + std::to_string(pages) + ".png")));
}

// Where the system allows no more, the run says so before it writes.
TEST(PngSet, ThatNeedsMoreOpenFilesThanTheSystemAllowsIsRefused) {
  TemporaryFolder folder;
  PreviewOptions options;
  options.input = folder.write("many.prn", helloPages(100));
  options.outputs = {folder.file("out.png")};
  options.dotsPerInch = minDotsPerInch;
  int told[2];
  ASSERT_EQ(::pipe(told), 0);
  const pid_t run = ::fork();
  if (run == 0) {
    const rlimit few{64, 64};
    ::setrlimit(RLIMIT_NOFILE, &few);
    const RunOutcome outcome = runWith(options);
    [[maybe_unused]] const ssize_t wrote =
        ::write(told[1], outcome.failure.data(), outcome.failure.size());
    ::_exit(0);
  }
  ::close(told[1]);
  std::string failure(4096, '\0');
  const ssize_t got = ::read(told[0], failure.data(), failure.size());
  ::close(told[0]);
  failure.resize(static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
  EXPECT_EQ(testing_support::statusOf(run), 0);
  // The page whose lock the limit has no room for.
  EXPECT_TRUE(failure.starts_with(folder.file("out-"))) << failure;
  EXPECT_NE(failure.find(".png: cannot be held with the other files written together: that takes "),
            std::string::npos)
      << failure;
  EXPECT_TRUE(failure.ends_with(" open files at once, and this system allows 64 (ulimit -n)"))
      << failure;
  EXPECT_EQ(folder.names(), std::vector<std::string>{"many.prn"});
}

}  // namespace
}  // namespace qvchart::preview
