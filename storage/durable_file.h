// Replacing a file so that it is never seen half written: the new content goes to a temporary
// file beside it, which is flushed and renamed over the old one. A save that is killed leaves its
// temporary file, and the next save of the same file removes it.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// Raised when a file cannot be written; what() is "Unable to write to " and the file name.
class FileWriteError : public std::runtime_error {
 public:
  // Makes the error for `fileName`, the name as the caller gave it, and the errno value of the
  // system call that failed (0 when no call failed, such as for a read-only file).
  explicit FileWriteError(const std::string& fileName, int error = 0);
  // The errno value given, for a message that names the system's reason; 0 when none.
  int Error() const { return error_; }

 private:
  int error_ = 0;
};

// Replaces the file `fileName` by `content`: a temporary file beside it (".net.ini.tavo-Ab3xYz"
// for net.ini, locked while the save runs), flushed, given the old file's permissions, renamed
// over it (a symbolic link is followed) and the folder flushed. First it removes the temporary
// files of that form that killed saves left, never one that a running save still holds locked.
// Throws FileWriteError for a file without any write permission bit (read-only, also for root),
// a missing or unreadable folder, a folder in place of the file, an empty name, or any failed
// write, flush or rename, leaving the file that was there byte for byte and no temporary file.
// Only when the folder's flush fails after the rename does the file hold the new content while
// the error is thrown.
void ReplaceFileContent(const std::string& fileName, std::string_view content);

// Why ReplaceFileContent would refuse `fileName` before writing anything, as a phrase such as
// "no such folder: out" or "it is read-only"; empty when nothing stands in the way now. Creates
// nothing, so a command can check its outputs before it starts work.
std::string ReplaceRefusal(const std::string& fileName);

// A replacement of one file made in steps, for content that comes piece by piece or files that
// must be replaced together: the content goes to a temporary file beside the target as it
// comes, and only Commit (or CommitAll) puts it in the target's place, with the guarantees of
// ReplaceFileContent. Dropped before that, the temporary file is removed and the target stays
// as it was.
class PendingFile {
 public:
  // Opens the temporary file beside `fileName` (a symbolic link is followed); throws
  // FileWriteError for everything that ReplaceRefusal names or a temporary file not made.
  explicit PendingFile(const std::string& fileName);
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;
  // Removes the temporary file unless it was committed.
  ~PendingFile();

  // Writes `text` after what is there, straight to the temporary file (nothing is held back in
  // memory), so a reader of the temporary file sees every whole piece appended. Throws
  // FileWriteError after Finish or on a failed write.
  void Append(std::string_view text);
  // Flushes the content to the disk, gives it the target's permissions of now and closes it;
  // does nothing when already finished. Throws FileWriteError, the target untouched.
  void Finish();
  // Finishes, renames the temporary file over the target and flushes the folder. Throws
  // FileWriteError; the target is then untouched unless the folder's flush failed after the
  // rename.
  void Commit();

  // The target's name as given, and the temporary file's name while there is one.
  const std::string& FileName() const { return fileName_; }
  const std::string& TempName() const { return tempName_; }

 private:
  std::string fileName_;
  std::string target_;
  std::string tempName_;
  int fd_ = -1;
  // Holds the temporary file's lock until it is renamed or removed.
  int lockFd_ = -1;
  bool committed_ = false;

  friend void CommitAll(const std::vector<PendingFile*>& files);
};

// Replaces every target of `files` or none: finishes each and opens each folder first, and
// renames them one after another only when all of that succeeded, then flushes the folders.
// Throws FileWriteError naming the first file that failed; a failure before the renames leaves
// every target as it was. Only a rename that fails after others succeeded (which a temporary
// file beside its target makes all but impossible) leaves the earlier ones replaced.
void CommitAll(const std::vector<PendingFile*>& files);
