// What a test needs of the machine: a program counts as installed only as an
// executable file on PATH, QVCHART_REQUIRE_TOOLS turns a skip into a failure,
// and the scripts' tool_needs answers by the same rule in its exit status.
#include "tests/support/tool_needs.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "tests/support/environment_setting.h"
#include "tests/support/temporary_folder.h"

namespace qvchart::testing_support {
namespace {

namespace fs = std::filesystem;

std::string notInstalled(const std::string& program) {
  return program + " is not installed (Debian package pkg, scripts/setup.sh --test)";
}

// A PATH of an empty entry, a missing folder and one folder that holds an
// executable "tool", a file "plain" that is not executable and a folder
// "folder".
class ProgramsOnPath : public testing::Test {
 protected:
  ProgramsOnPath() {
    writeFile(folder_ / "tool", "#!/bin/sh\n");
    fs::permissions(folder_ / "tool", fs::perms::owner_all);
    writeFile(folder_ / "plain", "#!/bin/sh\n");
    fs::create_directory(folder_ / "folder");
  }

  TemporaryFolder folder_;
  EnvironmentSetting path_{"PATH", "::/nonexistent:" + folder_.path().string()};
};

TEST_F(ProgramsOnPath, OnlyAnExecutableFileIsInstalled) {
  EXPECT_EQ(missingProgram("tool", "pkg"), "");
  for (const std::string name : {"plain", "folder", "absent"}) {
    EXPECT_EQ(missingProgram(name, "pkg"), notInstalled(name)) << name;
  }
}

TEST_F(ProgramsOnPath, AFileIsInstalledWhenItIsThere) {
  EXPECT_EQ(missingFile(folder_ / "plain", "pkg"), "");
  for (const fs::path& file : {folder_ / "folder", folder_ / "absent"}) {
    EXPECT_EQ(missingFile(file, "pkg"), notInstalled(file.string())) << file;
  }
}

TEST(ToolNeeds, WithoutPathNothingIsInstalled) {
  const EnvironmentSetting path("PATH", std::nullopt);
  EXPECT_EQ(missingProgram("sh", "pkg"), notInstalled("sh"));
}

TEST(ToolNeeds, RequiredWhenSetToAnythingButNothingOrZero) {
  const struct {
    std::optional<std::string> value;
    bool required;
  } cases[] = {{std::nullopt, false}, {"", false}, {"0", false}, {"1", true}, {"yes", true}};
  for (const auto& c : cases) {
    const EnvironmentSetting required("QVCHART_REQUIRE_TOOLS", c.value);
    EXPECT_EQ(toolsRequired(), c.required) << c.value.value_or("unset");
  }
}

TEST(ToolNeeds, RootIsMissingForAnyoneElse) {
  EXPECT_EQ(missingRoot("a mount"), ::geteuid() == 0 ? "" : "a mount needs root");
}

TEST(ToolNeeds, AMissingNeedFailsTheTestWhenToolsAreRequired) {
  const EnvironmentSetting required("QVCHART_REQUIRE_TOOLS", "1");
  EXPECT_FATAL_FAILURE(QVCHART_NEEDS(std::string("gone is not installed")),
                       "gone is not installed (QVCHART_REQUIRE_TOOLS is set)");
}

// tool_needs run with `arguments` and QVCHART_REQUIRE_TOOLS set to
// `required` (unset when empty): its exit status and standard error.
struct Answer {
  int status;
  std::string errors;
  bool operator==(const Answer&) const = default;
};
void PrintTo(const Answer& a, std::ostream* out) {
  *out << a.status << " \"" << a.errors << "\"";
}

TEST_F(ProgramsOnPath, TheScriptsCommandSkipsOrFailsByTheSameRule) {
  const auto ask = [&](const std::string& arguments, const std::string& required) {
    const std::string command = (required.empty() ? "unset QVCHART_REQUIRE_TOOLS; "
                                                  : "QVCHART_REQUIRE_TOOLS=" + required + " ") +
                                "'" TOOL_NEEDS_PROGRAM "' " + arguments + " 2>'" +
                                folder_.file("errors") + "'";
    const int status = std::system(command.c_str());
    return Answer{WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFileText(folder_ / "errors")};
  };
  const std::string skipped = "SKIP: " + notInstalled("absent") + "\n";
  const std::string failed =
      "FAIL: " + notInstalled("absent") + " (QVCHART_REQUIRE_TOOLS is set)\n";
  const std::string usage = "usage: tool_needs program NAME PACKAGE | root WHAT\n";
  const Answer root = ::geteuid() == 0 ? Answer{0, ""} : Answer{77, "SKIP: a mount needs root\n"};
  const struct {
    std::string arguments;
    std::string required;
    Answer answer;
  } cases[] = {
      {"program tool pkg", "1", {0, ""}},
      {"program absent pkg", "", {77, skipped}},
      {"program absent pkg", "0", {77, skipped}},
      {"program absent pkg", "1", {1, failed}},
      {"root 'a mount'", "", root},
      {"program tool", "", {2, usage}},
      {"", "", {2, usage}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ask(c.arguments, c.required), c.answer)
        << c.arguments << " with QVCHART_REQUIRE_TOOLS=" << c.required;
  }
}

}  // namespace
}  // namespace qvchart::testing_support
