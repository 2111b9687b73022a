// The outputs a command has under way, so that a second Ctrl-C can end the process at once
// without leaving temporary files behind or a set of outputs half renamed.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "storage/durable_file.h"

// Knows the temporary file of every output under way. Every member may be called from any
// thread; EndAtOnce is meant for a thread that ends the process right after it.
class OutputGuard {
 public:
  // Begins an output to `fileName` (see PendingFile) and notes its temporary file; throws
  // FileWriteError as PendingFile does, or once EndAtOnce was called.
  std::unique_ptr<PendingFile> Begin(const std::string& fileName);
  // Puts every file of `files` in place as CommitAll does, after flushing each outside the lock
  // (so an end at once need not wait for the disk); an end at once comes before the first rename
  // or after the last, never between. Throws FileWriteError, or when EndAtOnce came first.
  void Commit(const std::vector<PendingFile*>& files);
  // Removes the temporary file of every output begun and not put in place, and refuses every
  // Begin and Commit after it. Returns true when a Commit had put files in place before.
  bool EndAtOnce();

 private:
  std::mutex mutex_;
  std::vector<std::string> temporary_;
  bool ended_ = false;
  bool committed_ = false;
};
