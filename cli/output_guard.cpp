#include "cli/output_guard.h"

#include <unistd.h>

#include <algorithm>

std::unique_ptr<PendingFile> OutputGuard::Begin(const std::string& fileName) {
  // The file is made under the lock, so an end at once finds it noted.
  const std::lock_guard<std::mutex> lock(mutex_);
  if (ended_) throw FileWriteError(fileName);
  auto file = std::make_unique<PendingFile>(fileName);
  temporary_.push_back(file->TempName());
  return file;
}

void OutputGuard::Commit(const std::vector<PendingFile*>& files) {
  for (PendingFile* file : files) file->Finish();
  const std::lock_guard<std::mutex> lock(mutex_);
  if (ended_) throw FileWriteError(files.empty() ? std::string() : files.front()->FileName());
  CommitAll(files);
  committed_ = committed_ || !files.empty();
  // Renamed: the names are free again.
  temporary_.erase(std::remove_if(temporary_.begin(), temporary_.end(),
                                  [&files](const std::string& name) {
                                    return std::any_of(files.begin(), files.end(),
                                                       [&name](const PendingFile* file) {
                                                         return file->TempName() == name;
                                                       });
                                  }),
                   temporary_.end());
}

bool OutputGuard::EndAtOnce() {
  const std::lock_guard<std::mutex> lock(mutex_);
  ended_ = true;
  // A name whose file was already renamed or removed is no longer there: unlink does nothing.
  for (const std::string& name : temporary_) unlink(name.c_str());
  temporary_.clear();
  return committed_;
}
