#include "app/hand_over.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "tests/support/temporary_folder.h"

namespace qvchart::app {
namespace {

// What a folder holds under the sibling's name.
enum class Entry { none, program, plainFile, folder };

struct FindCase {
  std::string name;
  Entry own;
  Entry onPath;
  std::string searchPath;            // "PATH" stands for the folder on the path
  std::optional<std::string> found;  // "own" or "PATH"; nothing when not found
};

void PrintTo(const FindCase& c, std::ostream* out) {
  *out << c.name;
}

void make(const std::filesystem::path& path, Entry entry) {
  switch (entry) {
    case Entry::none:
      return;
    case Entry::program:
      testing_support::writeFile(path, "#!/bin/sh\n");
      std::filesystem::permissions(path, std::filesystem::perms::owner_all);
      return;
    case Entry::plainFile:
      testing_support::writeFile(path, "not executable");
      std::filesystem::permissions(
          path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
      return;
    case Entry::folder:
      std::filesystem::create_directory(path);
      return;
  }
}

class FindSiblingTest : public testing::TestWithParam<FindCase> {};

// An executable file anywhere wins; failing that, a file there that cannot
// be started is still found, so that its start says why.
TEST_P(FindSiblingTest, OwnFolderFirstThenThePathNeverAnEmptyEntry) {
  const FindCase& c = GetParam();
  testing_support::TemporaryFolder own;
  testing_support::TemporaryFolder onPath;
  make(own / "QV", c.own);
  make(onPath / "QV", c.onPath);
  std::string searchPath = c.searchPath;
  if (const std::size_t at = searchPath.find("PATH"); at != std::string::npos) {
    searchPath.replace(at, 4, onPath.path().string());
  }
  // An empty entry would stand for the current folder.
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(onPath.path());
  std::optional<std::filesystem::path> expected;
  if (c.found) {
    expected = (*c.found == "own" ? own.path() : onPath.path()) / "QV";
  }
  EXPECT_EQ(findSibling("QV", own.path(), searchPath), expected);
  std::filesystem::current_path(before);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Folders, FindSiblingTest,
    testing::Values(
        FindCase{"OnThePath",                 Entry::none,      Entry::program,   ":PATH", "PATH"},
        FindCase{"OwnFolderBeforeThePath",    Entry::program,   Entry::program,   "PATH",  "own"},
        FindCase{"ExecutableBeforeNotOne",    Entry::plainFile, Entry::program,   "PATH",  "PATH"},
        FindCase{"NotExecutableIsStillThere", Entry::none,      Entry::plainFile, "PATH",  "PATH"},
        FindCase{"OwnNotExecutableFirst",     Entry::plainFile, Entry::plainFile, "PATH",  "own"},
        FindCase{"AFolderIsThereToo",         Entry::none,      Entry::folder,    "PATH",  "PATH"},
        FindCase{"Nowhere",                   Entry::none,      Entry::none,      "PATH",  std::nullopt},
        FindCase{"EmptyEntriesNotSearched",   Entry::none,      Entry::program,   "::",    std::nullopt}),
    [](const testing::TestParamInfo<FindCase>& param) { return param.param.name; });
// clang-format on

}  // namespace
}  // namespace qvchart::app
