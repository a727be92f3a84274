#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "files/file_identity.h"

namespace qvchart::files {

// What a commit that puts new files in place records of each target in the
// target's lock file (TargetLock) before it changes anything there, so that
// where the commit never ended (its writer killed between two renames) the
// next holder of the target puts it back as it was; and the putting back
// itself, which a commit that fails part way does too. In the lock file a
// step is one line after the holder's process id:
//
//   old .NAME.XXXXXX.qvchart-old   the old file, kept under that name beside it
//   new DEVICE INODE               no file was there; the new one is this one
//   with PATH                      another target of the same commit
//
// The first target of a commit of several names all the others, and each
// of the others the first, so that whichever the next holder takes, it puts
// back every target of the commit that nobody holds.
struct CommitStep {
  std::string backup;  // the old file's name beside the target; empty for "new"
  FileIdentity created{};

  std::string line() const;
  friend bool operator==(const CommitStep&, const CommitStep&) = default;
};

// The steps of a lock file's text, in the order recorded; lines that are no
// step (the process id, the other targets) are not.
std::vector<CommitStep> stepsOf(std::string_view record);

// The line that names `target` (an absolute path) as another target of the
// commit, and the targets a lock file's text names so.
std::string companionLine(const std::filesystem::path& target);
std::vector<std::filesystem::path> companionsOf(std::string_view record);

// Where the old file `step` keeps is, beside `replaced`.
std::filesystem::path backupOf(const std::filesystem::path& replaced, const CommitStep& step);

// Puts `replaced` (the file a target names) back as `step` found it: the old
// file renamed back over the name, or the new file removed from it while it
// is still the one the step made. A backup that is no name of this
// program's own, or not beside the file, is left alone. 0, or the errno of
// the call that failed; `changed` is set where the name now holds another
// file than before.
int undo(const std::filesystem::path& replaced, const CommitStep& step, bool& changed);

}  // namespace qvchart::files
