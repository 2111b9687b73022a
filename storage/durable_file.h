// Replacing a file so that it is never seen half written: the new content goes to a temporary
// file beside it, which is flushed and renamed over the old one. A save that is killed leaves its
// temporary file, and the next save of the same file removes it.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

// Raised when a file cannot be written; what() is "Unable to write to " and the file name.
class FileWriteError : public std::runtime_error {
 public:
  // Makes the error for `fileName`, the name as the caller gave it.
  explicit FileWriteError(const std::string& fileName);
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
