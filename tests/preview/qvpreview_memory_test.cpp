// However long the stream, qvpreview -o holds no more than a few pages in
// hand. Measured on the real qvpreview as a child process (not in the
// sanitizer build, whose shadow memory and quarantine of freed memory are
// no measure of the program's own).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/fixture_chart_page.h"
#include "tests/support/processors.h"
#include "tests/support/temporary_folder.h"

namespace qvchart::preview {
namespace {

using testing_support::TemporaryFolder;

// The most memory (resident, in KiB) `qvpreview - ARGUMENTS` takes to write
// `pages` copies of the chart page, as a pipe hands them over.
long peakKibWritingPages(const TemporaryFolder& folder, int pages,
                         const std::vector<std::string>& arguments) {
  int input[2];
  EXPECT_EQ(::pipe(input), 0);
  const pid_t preview = ::fork();
  if (preview == 0) {
    // On two processors, two pages are rendered at a time however long the
    // stream.
    const cpu_set_t two = testing_support::firstProcessors(2);
    ::sched_setaffinity(0, sizeof two, &two);
    ::dup2(input[0], STDIN_FILENO);
    ::close(input[0]);
    ::close(input[1]);
    const int quiet = ::open("/dev/null", O_WRONLY);
    ::dup2(quiet, STDOUT_FILENO);
    ::chdir(folder.file("").c_str());
    std::vector<char*> argv{const_cast<char*>("qvpreview"), const_cast<char*>("-")};
    for (const std::string& argument : arguments) {
      argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    ::execv(QVPREVIEW_PATH, argv.data());
    ::_exit(127);
  }
  ::close(input[0]);
  const fixture::Bytes page = fixture::chartPageStream();
  for (int i = 0; i < pages; ++i) {
    for (std::size_t at = 0; at < page.size();) {
      const ssize_t wrote = ::write(input[1], page.data() + at, page.size() - at);
      if (wrote <= 0) {
        break;
      }
      at += static_cast<std::size_t>(wrote);
    }
  }
  ::close(input[1]);
  int status = 0;
  struct rusage usage {};
  EXPECT_EQ(::wait4(preview, &status, 0, &usage), preview);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  return usage.ru_maxrss;
}

// However long the stream, a run holds no more than its pages in hand: the
// stream is not kept, and each page is written out as it is done. 300 pages
// are 89 MB of stream; kept, with their pages, they would take 110 MiB more
// than 10.
TEST(QvpreviewTool, MemoryStaysWithinAFewPagesHoweverLongTheStream) {
  for (const std::vector<std::string>& outputs :
       {std::vector<std::string>{"-o", "chart.pdf"},
        std::vector<std::string>{"-o", "chart.pdf", "-o", "chart.png"}}) {
    TemporaryFolder folder;
    const long few = peakKibWritingPages(folder, 10, outputs);
    const long many = peakKibWritingPages(folder, 300, outputs);
    EXPECT_LT(many, few + 16 * 1024) << outputs.size() / 2 << " outputs: " << few
                                     << " KiB for 10 pages, " << many << " KiB for 300";
  }
}

}  // namespace
}  // namespace qvchart::preview
