#include "files/commit_record.h"

#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <optional>

#include "files/own_names.h"
#include "files/system_calls.h"

namespace qvchart::files {
namespace {

constexpr std::string_view oldWord = "old ";
constexpr std::string_view newWord = "new ";
constexpr std::string_view withWord = "with ";

// Each line of `record`, handed to `take`.
template <typename Take>
void eachLine(std::string_view record, const Take& take) {
  while (!record.empty()) {
    const std::size_t end = record.find('\n');
    take(record.substr(0, end));
    record.remove_prefix(end == std::string_view::npos ? record.size() : end + 1);
  }
}

template <typename Number>
bool parsed(std::string_view& text, Number& number) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc{}) {
    return false;
  }
  text.remove_prefix(static_cast<std::size_t>(end - text.data()));
  return true;
}

std::optional<CommitStep> stepOf(std::string_view line) {
  if (line.starts_with(oldWord) && line.size() > oldWord.size()) {
    return CommitStep{std::string(line.substr(oldWord.size())), {}};
  }
  if (!line.starts_with(newWord)) {
    return std::nullopt;
  }
  line.remove_prefix(newWord.size());
  CommitStep step;
  if (!parsed(line, step.created.device) || !line.starts_with(' ')) {
    return std::nullopt;
  }
  line.remove_prefix(1);
  if (!parsed(line, step.created.inode) || !line.empty()) {
    return std::nullopt;
  }
  return step;
}

}  // namespace

std::string CommitStep::line() const {
  if (!backup.empty()) {
    return std::string(oldWord) + backup;
  }
  return std::string(newWord) + std::to_string(created.device) + " " +
         std::to_string(created.inode);
}

std::vector<CommitStep> stepsOf(std::string_view record) {
  std::vector<CommitStep> steps;
  eachLine(record, [&steps](std::string_view line) {
    if (const std::optional<CommitStep> step = stepOf(line)) {
      steps.push_back(*step);
    }
  });
  return steps;
}

std::string companionLine(const std::filesystem::path& target) {
  return std::string(withWord) + target.string();
}

std::vector<std::filesystem::path> companionsOf(std::string_view record) {
  std::vector<std::filesystem::path> companions;
  eachLine(record, [&companions](std::string_view line) {
    if (line.starts_with(withWord) && line.size() > withWord.size() &&
        line[withWord.size()] == '/') {
      companions.emplace_back(line.substr(withWord.size()));
    }
  });
  return companions;
}

std::filesystem::path backupOf(const std::filesystem::path& replaced, const CommitStep& step) {
  return folderOf(replaced) / step.backup;
}

int undo(const std::filesystem::path& replaced, const CommitStep& step, bool& changed) {
  if (step.backup.empty()) {
    if (identityOf(replaced) != step.created) {
      return 0;
    }
    if (systemCalls().unlink(replaced.c_str()) != 0) {
      return errno;
    }
    changed = true;
    return 0;
  }
  if (!uniquePartOf(replaced, step.backup, OwnName::old)) {
    return 0;
  }
  const std::filesystem::path backup = backupOf(replaced, step);
  struct stat status {};
  if (::lstat(backup.c_str(), &status) != 0) {
    return 0;  // never made, or put back already
  }
  // Where the old file is still at its name (nothing was renamed over it
  // yet), the backup is a second name of it: a rename would keep both.
  if (identityOf(backup) == identityOf(replaced)) {
    return systemCalls().unlink(backup.c_str()) == 0 ? 0 : errno;
  }
  if (systemCalls().rename(backup.c_str(), replaced.c_str()) != 0) {
    return errno;
  }
  changed = true;
  return 0;
}

}  // namespace qvchart::files
