#include "preview/font_files.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "tests/support/temporary_folder.h"

namespace qvchart::preview {
namespace {

namespace fs = std::filesystem;

class FontFiles : public ::testing::Test {
 protected:
  // A data folder `name` under the scratch folder, holding the dot face.
  std::string folderWithFont(const std::string& name) {
    const fs::path folder = scratch_.file(name);
    fs::create_directories((folder / misc6x9Font).parent_path());
    testing_support::writeFile(folder / misc6x9Font, "font");
    return folder.string();
  }

  std::string folder(const std::string& name) {
    fs::create_directories(scratch_.file(name));
    return scratch_.file(name);
  }

  testing_support::TemporaryFolder scratch_;
};

TEST_F(FontFiles, FirstDataFolderHoldingTheFontWins) {
  const std::string empty = folder("empty");
  const std::string first = folderWithFont("first");
  const std::string second = folderWithFont("second");
  const std::string inFirst = (fs::path(first) / misc6x9Font).string();
  const std::string inSecond = (fs::path(second) / misc6x9Font).string();
  const std::string system = (fs::path("/usr/share") / misc6x9Font).string();
  struct Case {
    std::string folders;
    std::string found;
  };
  const Case cases[] = {
      {first + ":" + second, inFirst},
      {second + ":" + first, inSecond},
      {empty + ":" + second, inSecond},
      {"::" + empty + "::" + first + ":", inFirst},
      {empty, system},
      {"", system},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(findFontFile(misc6x9Font, c.folders), c.found) << "folders " << c.folders;
  }
}

TEST_F(FontFiles, InstalledFontsAreLookedForAlongXdgDataDirs) {
  const std::string local = folderWithFont("local");
  ::setenv("XDG_DATA_DIRS", (local + ":/usr/share").c_str(), 1);
  EXPECT_EQ(installedFontFile(misc6x9Font), (fs::path(local) / misc6x9Font).string());
  EXPECT_EQ(installedFontFile(cleanFont), (fs::path("/usr/share") / cleanFont).string());
  ::unsetenv("XDG_DATA_DIRS");
  // The font packages the tests run with are installed.
  EXPECT_TRUE(fs::exists(installedFontFile(misc6x9Font)));
  EXPECT_TRUE(fs::exists(installedFontFile(cleanFont)));
}

}  // namespace
}  // namespace qvchart::preview
