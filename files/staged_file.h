#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/fatal_error.h"
#include "files/file_identity.h"
#include "files/replacing.h"

namespace qvchart::files {

// A staged file of `target`, beside the file the target names (links
// followed): .NAME.`unique`.qvchart-staged, `unique` six letters or digits
// (own_names.h).
std::filesystem::path stagedPath(const std::filesystem::path& target, std::string_view unique);

// What a staged file or a target's lock throws: "cannot be written: " and
// the reason for `error`, naming the target.
base::FatalError cannotBeWritten(const std::filesystem::path& target, int error);

// Writes a file's new contents to the stream it is given, as it goes.
using Filler = std::function<void(std::ostream& out)>;

// A file's new contents, written whole before the file is touched. For a
// regular file, or a name not yet taken, the bytes go to a temporary file
// beside it (stagedPath), are synced to disk, and only a commit renames them
// into place, so that until then the old file stands as it was; a staged
// file never committed is removed, on every failure too. A link is
// followed: the file it names is the one replaced, and the link stays. A
// device, FIFO or socket is never replaced: the bytes are written into it at
// once, and a commit has nothing left to do.
//
// The new file gets the old one's mode, owner, group and extended
// attributes (replacing.h), or the permissions the umask leaves to a new
// file. A target whose replacement would break something (other links, a
// write protection, an owner or attribute it cannot keep) is refused before
// anything is written, unless `how` forces it; a command asks
// replacingRefused first to say so in its own words.
//
// The staged file holds a flock on its temporary file, which tells a
// temporary file still being written from one left behind by a writer that
// was killed (see removeLeftovers), until it is written and synced: from
// then on, where this process holds the target's lock (TargetLock), the lock
// tells it, and the temporary file is closed, so that a run that stages
// thousands of files keeps none of them open.
//
// Failures throw base::FatalError naming the target: "cannot be written:
// No space left on device", or the refusal's text; what the filler throws
// passes through.
class StagedFile {
 public:
  StagedFile(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
             Replacing how = Replacing::keepingAll);
  StagedFile(const std::filesystem::path& target, const Filler& fill,
             Replacing how = Replacing::keepingAll);
  ~StagedFile();
  StagedFile(StagedFile&& other) noexcept;
  StagedFile& operator=(StagedFile&&) = delete;
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  // The new contents take the target's place (commitTogether, alone).
  void commit();
  // The same for a name that must still be free: throws base::FatalError
  // "already exists" where anything has taken it meanwhile, and leaves that
  // as it is.
  void commitAsNew();

  // The target as named.
  const std::filesystem::path& target() const { return target_; }
  // Whether the bytes went into a device, FIFO or socket.
  bool inPlace() const { return inPlace_; }

 private:
  friend class Commit;
  void forget();

  std::filesystem::path target_;
  std::filesystem::path replaced_;  // the file the target names, links followed
  std::string temporary_;           // empty once committed, or when written in place
  int fd_ = -1;                     // the temporary file, open and locked while it is written
  FileIdentity staged_{};           // which file the temporary file is
  bool inPlace_ = false;
};

// Puts every one of `staged` in its target's place, or none: the old file
// of each target is kept beside it (.NAME.XXXXXX.qvchart-old, a second link
// to it, or the file itself moved aside where the file system has no links)
// until all are renamed and their folders synced, and where anything fails
// (a rename, a sync) every target renamed already is put back as it was
// before the failure is thrown. Where this process holds a target's lock,
// each step is recorded in the lock file first (commit_record.h), so that
// when the process is killed between two renames the next holder of the
// target puts it back. Files written in place, or committed already, are
// passed over. Throws base::FatalError naming the target that failed.
void commitTogether(std::span<StagedFile> staged);

// Removes what writers of `target` that were killed left beside it: its
// staged files that no staged file holds, and its old files kept by a
// commit (own_names.h), and returns their paths. Only the temporary files'
// own flock, or the target's lock, tells a file still in use, so the caller
// holds the target's lock (see TargetLock), and no writer of the target is
// between making its temporary file and locking it.
std::vector<std::filesystem::path> removeLeftovers(const std::filesystem::path& target);

}  // namespace qvchart::files
