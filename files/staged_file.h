#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace qvchart::files {

// Which file a path or an open file is: its device and inode.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The file open on fd; nothing when it cannot be told.
std::optional<FileIdentity> identityOf(int fd);
// The file at path, through links; nothing when there is none.
std::optional<FileIdentity> identityOf(const std::filesystem::path& path);

// A file's new contents, written whole before the file is touched. For a
// regular file, or a name not yet taken, the bytes go to a temporary file
// beside it (.NAME.XXXXXX), are synced to disk, and only commit() renames
// them into place, so that until then the old file stands as it was; a
// staged file never committed is removed. A link is followed: the file it
// names is the one replaced, and the link stays. A device, FIFO or socket is
// never replaced: the bytes are written into it at once, and commit() has
// nothing left to do. The new file gets the old one's permissions, or those
// the umask leaves to a new file.
//
// Failures throw base::FatalError naming the target: "cannot be written:
// No space left on device".
class StagedFile {
 public:
  StagedFile(const std::filesystem::path& target, std::span<const std::uint8_t> bytes);
  ~StagedFile();
  StagedFile(StagedFile&& other) noexcept;
  StagedFile& operator=(StagedFile&&) = delete;
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  // The new contents take the target's place.
  void commit();

  // The target as named.
  const std::filesystem::path& target() const { return target_; }

 private:
  std::filesystem::path target_;
  std::filesystem::path replaced_;  // the file the target names, links followed
  std::string temporary_;           // empty once committed, or when written in place
};

}  // namespace qvchart::files
