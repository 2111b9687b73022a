#include "storage/durable_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <map>

#include "engine/random.h"

namespace {

constexpr int kMaxLinkHops = 40;

std::string DirName(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Follows symbolic links to the file that a save must replace, so the links themselves stay.
// Returns false for a loop or an unreadable link.
bool ResolveLinks(std::string& path) {
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    std::string target(st.st_size > 0 ? static_cast<std::size_t>(st.st_size) + 1 : 4096, '\0');
    for (;;) {
      const ssize_t n = readlink(path.c_str(), target.data(), target.size());
      if (n <= 0) return false;
      if (static_cast<std::size_t>(n) < target.size()) {
        target.resize(static_cast<std::size_t>(n));
        break;
      }
      target.resize(target.size() * 2);  // the link grew since lstat
    }
    path = target.front() == '/' ? target : DirName(path) + "/" + target;
  }
  return false;
}

constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr std::size_t kRandomChars = 6;

// A save's temporary file is ".net.ini.tavo-Ab3xYz" for net.ini: hidden, so that one left by a
// killed save does not clutter the folder or the file dialog until the next save removes it, and
// marked with the program's name, so that no file of the user's ("net.ini.backup", "net.ini.old")
// has the form. A very long name is cut so that the temporary name still fits the file system's
// limit; such targets may then share a form, and a save may remove another's stale file.
std::string TempPrefix(const std::string& base) {
  constexpr std::size_t kMarked = 1 + 6 + kRandomChars;  // ".", ".tavo-" and the random part
  return "." + base.substr(0, NAME_MAX - kMarked) + ".tavo-";
}

bool IsTempName(const char* name, const std::string& prefix) {
  const std::size_t length = std::strlen(name);
  if (length != prefix.size() + kRandomChars ||
      prefix.compare(0, prefix.size(), name, prefix.size()) != 0)
    return false;
  for (std::size_t i = prefix.size(); i < length; ++i)
    if (std::strchr(kChars, name[i]) == nullptr) return false;
  return true;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Removes the temporary files of `prefix` in `dir` that no save holds: a running save keeps its
// file locked from creation to rename, so a file whose lock can be had was left by a killed one.
// Anything that fails here only leaves a file behind; the save goes on.
void RemoveStaleTemps(const std::string& dir, const std::string& prefix) {
  DIR* folder = opendir(dir.c_str());
  if (folder == nullptr) return;
  while (const dirent* entry = readdir(folder)) {
    if (!IsTempName(entry->d_name, prefix)) continue;
    const std::string name = dir + "/" + entry->d_name;
    // Either access will do for the lock; O_NONBLOCK and O_NOFOLLOW keep a FIFO or a link of
    // that name from holding the save up or leading it elsewhere.
    int fd = -1;
    for (const int access : {O_RDONLY, O_WRONLY}) {
      fd = open(name.c_str(), access | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
      if (fd >= 0) break;
    }
    if (fd < 0) continue;
    struct stat opened {};
    struct stat named {};
    // With the lock held, the name can no longer change hands: a writer renames or removes its
    // file only while it holds the lock, and creates one only where the name is free.
    if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) &&
        lstat(name.c_str(), &named) == 0 && SameFile(opened, named))
      unlink(name.c_str());
    close(fd);
  }
  closedir(folder);
}

// Opens a new file of the form TempPrefix() in `dir` that no one else has opened, and locks it
// for the life of the save; mode 0666 lets the umask decide the bits of a file that did not exist
// before.
int CreateTemp(const std::string& dir, const std::string& prefix, std::string& tempName) {
  // Threads of one process may each prepare files at once.
  static std::atomic<std::uint64_t> counter{0};
  std::uint64_t state =
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
      (static_cast<std::uint64_t>(getpid()) << 32);
  for (int attempt = 0; attempt < 100; ++attempt) {
    // splitmix64: spreads clock, process and counter over the six name characters.
    std::uint64_t z = MixBits(state += kSplitMixStep + (++counter << 1));
    tempName = dir + "/" + prefix;
    for (int i = 0; i < 6; ++i, z /= 62) tempName += kChars[z % 62];
    const int fd = open(tempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return fd;
    }
    // Until the lock is taken, another save may take the new file for a stale one: it then holds
    // the lock, or has removed the name, and this one draws another name. A file system without
    // locks saves unprotected, where no other save can take the lock either.
    struct stat opened {};
    struct stat named {};
    if (flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK) {
      if (fstat(fd, &opened) == 0 && lstat(tempName.c_str(), &named) == 0 &&
          SameFile(opened, named))
        return fd;
    }
    close(fd);
  }
  return -1;
}

bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

FileWriteError::FileWriteError(const std::string& fileName, int error)
    : std::runtime_error("Unable to write to " + fileName), error_(error) {}

void ReplaceFileContent(const std::string& fileName, std::string_view content) {
  std::string target = fileName;
  if (fileName.empty() || !ResolveLinks(target)) throw FileWriteError(fileName);

  struct stat old {};
  bool exists = false;
  if (stat(target.c_str(), &old) == 0) {
    exists = true;
    // A file without any write bit is read-only for everyone, root included, as the read-only
    // attribute is on Windows.
    if (!S_ISREG(old.st_mode) || (old.st_mode & 0222) == 0 ||
        faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
      throw FileWriteError(fileName);
  } else if (errno != ENOENT) {
    throw FileWriteError(fileName);
  }
  const std::string base = BaseName(target);
  if (base.empty()) throw FileWriteError(fileName);
  const std::string dir = DirName(target);

  const std::string prefix = TempPrefix(base);
  RemoveStaleTemps(dir, prefix);
  std::string tempName;
  const int fd = CreateTemp(dir, prefix, tempName);
  if (fd < 0) throw FileWriteError(fileName);
  // The lock lives as long as any descriptor of the file, so this copy keeps it past the checked
  // close below until the file is renamed or removed.
  const int lockFd = dup(fd);
  bool ok = lockFd >= 0 && WriteAll(fd, content);
  if (ok && exists) {
    if (old.st_uid != geteuid() || old.st_gid != getegid()) {
      // Keeping the owner works only for root; anyone else gets the file as their own.
      [[maybe_unused]] const int chowned = fchown(fd, old.st_uid, old.st_gid);
    }
    ok = fchmod(fd, old.st_mode & 07777) == 0;
  }
  ok = ok && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  // The folder is opened before the rename, so a folder that cannot be flushed fails the save
  // while the old file is still in place.
  const int dirFd = ok ? open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
  if (dirFd < 0 || std::rename(tempName.c_str(), target.c_str()) != 0) {
    if (dirFd >= 0) close(dirFd);
    unlink(tempName.c_str());
    if (lockFd >= 0) close(lockFd);
    throw FileWriteError(fileName);
  }
  close(lockFd);
  // The rename lives in the folder: until the folder reaches the disk, a power cut can bring
  // back the old file. EINVAL means the file system has no such flush to make.
  const bool synced = fsync(dirFd) == 0 || errno == EINVAL;
  close(dirFd);
  if (!synced) throw FileWriteError(fileName);
}

std::string ReplaceRefusal(const std::string& fileName) {
  if (fileName.empty()) return "the name is empty";
  std::string target = fileName;
  if (!ResolveLinks(target)) return "its symbolic link leads nowhere readable";
  struct stat st {};
  if (stat(target.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return "it is a folder";
    if (!S_ISREG(st.st_mode)) return "it is not a plain file";
    if ((st.st_mode & 0222) == 0 || faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
      return "it is read-only";
  } else if (errno != ENOENT && errno != ENOTDIR) {
    return std::string("it cannot be reached (") + std::strerror(errno) + ")";
  }
  if (BaseName(target).empty()) return "it names a folder";
  const std::string dir = DirName(target);
  if (stat(dir.c_str(), &st) != 0) return "no such folder: " + dir;
  if (!S_ISDIR(st.st_mode)) return dir + " is not a folder";
  if (faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
    return "the folder " + dir + " is not writable";
  return {};
}

PendingFile::PendingFile(const std::string& fileName) : fileName_(fileName), target_(fileName) {
  if (!ReplaceRefusal(fileName).empty() || !ResolveLinks(target_)) throw FileWriteError(fileName);
  const std::string dir = DirName(target_);
  const std::string prefix = TempPrefix(BaseName(target_));
  RemoveStaleTemps(dir, prefix);
  fd_ = CreateTemp(dir, prefix, tempName_);
  // As in ReplaceFileContent, a copy of the descriptor keeps the lock past the checked close.
  lockFd_ = fd_ >= 0 ? dup(fd_) : -1;
  if (lockFd_ < 0) {
    const int error = errno;
    if (fd_ >= 0) {
      close(fd_);
      unlink(tempName_.c_str());
    }
    fd_ = -1;
    tempName_.clear();
    throw FileWriteError(fileName, error);
  }
}

PendingFile::~PendingFile() {
  if (fd_ >= 0) close(fd_);
  if (!committed_ && !tempName_.empty()) unlink(tempName_.c_str());
  if (lockFd_ >= 0) close(lockFd_);
}

void PendingFile::Append(std::string_view text) {
  if (fd_ < 0) throw FileWriteError(fileName_);
  if (!WriteAll(fd_, text)) throw FileWriteError(fileName_, errno);
}

void PendingFile::Finish() {
  if (fd_ < 0) {
    if (tempName_.empty()) throw FileWriteError(fileName_);
    return;
  }
  // The target's bits of now, not of the start: a long run may outlast a chmod.
  struct stat old {};
  bool ok = true;
  int error = 0;
  // Keeps the reason of the first call that failed.
  const auto failed = [&ok, &error] {
    if (ok) error = errno;
    ok = false;
  };
  if (stat(target_.c_str(), &old) == 0) {
    ok = S_ISREG(old.st_mode) && (old.st_mode & 0222) != 0;
    if (ok && (old.st_uid != geteuid() || old.st_gid != getegid())) {
      [[maybe_unused]] const int chowned = fchown(fd_, old.st_uid, old.st_gid);
    }
    if (ok && fchmod(fd_, old.st_mode & 07777) != 0) failed();
  } else if (errno != ENOENT) {
    failed();
  }
  if (ok && fsync(fd_) != 0) failed();
  if (close(fd_) != 0) failed();
  fd_ = -1;
  if (!ok) {
    unlink(tempName_.c_str());
    tempName_.clear();
    throw FileWriteError(fileName_, error);
  }
}

void PendingFile::Commit() { CommitAll({this}); }

void CommitAll(const std::vector<PendingFile*>& files) {
  for (PendingFile* file : files) file->Finish();
  // Every folder is opened before the first rename, so a folder that cannot be flushed fails
  // the whole set while every old file is still in place; each folder once, however many files
  // it holds.
  std::map<std::string, int> folders;
  const auto closeFolders = [&folders] {
    for (const auto& [name, fd] : folders) close(fd);
  };
  for (PendingFile* file : files) {
    const std::string dir = DirName(file->target_);
    if (folders.count(dir) > 0) continue;
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
      const int error = errno;
      closeFolders();
      throw FileWriteError(file->FileName(), error);
    }
    folders.emplace(dir, fd);
  }
  for (PendingFile* file : files) {
    if (std::rename(file->tempName_.c_str(), file->target_.c_str()) != 0) {
      const int error = errno;
      closeFolders();
      throw FileWriteError(file->FileName(), error);
    }
    file->committed_ = true;
    close(file->lockFd_);
    file->lockFd_ = -1;
  }
  std::string unsynced;
  int error = 0;
  for (const auto& [name, fd] : folders) {
    // EINVAL: the file system has no such flush to make.
    if (fsync(fd) != 0 && errno != EINVAL && unsynced.empty()) {
      unsynced = name;
      error = errno;
    }
  }
  closeFolders();
  if (unsynced.empty()) return;
  for (PendingFile* file : files) {
    if (DirName(file->target_) == unsynced) throw FileWriteError(file->FileName(), error);
  }
}
