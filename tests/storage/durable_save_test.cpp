// A save that returned outlasts a power cut: the new content reaches the disk before the rename,
// and the folder that holds the renamed entry after it. fsync and rename are wrapped here to
// watch the order of the calls and to make the folder's flush fail.
#include <dlfcn.h>
#include <errno.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "storage/durable_file.h"
#include "storage/ini_file.h"
#include "tests/storage/test_files.h"

namespace {

struct CallLog {
  bool watching = false;
  bool failFolderSync = false;
  std::vector<std::string> calls;  // "sync file", "rename", "sync folder <inode>"
};

CallLog& Log() {
  static CallLog log;
  return log;
}

template <typename Function>
Function Real(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int fsync(int fd) {
  static const auto real = Real<int (*)(int)>("fsync");
  CallLog& log = Log();
  if (log.watching) {
    struct stat st {};
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
      log.calls.push_back("sync folder " + std::to_string(st.st_ino));
      if (log.failFolderSync) {
        errno = EIO;
        return -1;
      }
    } else {
      log.calls.push_back("sync file");
    }
  }
  return real(fd);
}

extern "C" int rename(const char* from, const char* to) noexcept {
  static const auto real = Real<int (*)(const char*, const char*)>("rename");
  if (Log().watching) Log().calls.push_back("rename");
  return real(from, to);
}

namespace {

// Watches the calls for the life of one test.
class Watch {
 public:
  explicit Watch(bool failFolderSync = false) { Log() = CallLog{true, failFolderSync, {}}; }
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;
  ~Watch() { Log() = CallLog{}; }
};

std::string FolderSync(const std::string& folder) {
  struct stat st {};
  EXPECT_EQ(stat(folder.c_str(), &st), 0);
  return "sync folder " + std::to_string(st.st_ino);
}

TEST(DurableSave, FlushesTheContentThenRenamesThenFlushesTheFolder) {
  ScratchDir dir;
  const std::string file = dir / "net.ini";
  WriteFile(file, "[S]\nk=1\n");
  Watch watch;
  IniFile ini(file);
  ini.WriteString("S", "k", "2");
  ini.UpdateFile();
  const std::vector<std::string> expected = {"sync file", "rename", FolderSync(dir.Path())};
  EXPECT_EQ(Log().calls, expected);
  EXPECT_EQ(ReadFile(file), "[S]\nk=2\n");
}

TEST(DurableSave, FailedFolderFlushThrowsAndTheSaveCanBeRepeated) {
  ScratchDir dir;
  const std::string file = dir / "net.ini";
  WriteFile(file, "[S]\nk=1\n");
  IniFile ini(file);
  ini.WriteString("S", "k", "2");
  {
    Watch watch(true);
    try {
      ini.UpdateFile();
      ADD_FAILURE() << "no exception";
    } catch (const IniWriteError& e) {
      EXPECT_STREQ(e.what(), ("Unable to write to " + file).c_str());
    }
  }
  // The rename was made but is not known to be on the disk, so the writes stay pending.
  EXPECT_EQ(dir.Entries(), std::set<std::string>{"net.ini"});
  Watch watch;
  ini.UpdateFile();
  const std::vector<std::string> expected = {"sync file", "rename", FolderSync(dir.Path())};
  EXPECT_EQ(Log().calls, expected);
  EXPECT_EQ(ReadFile(file), "[S]\nk=2\n");
}

// Files replaced together: every one flushed before the first rename, each folder flushed once
// after the last, and the old permissions kept.
TEST(DurableSave, ReplacesSeveralFilesAllOrNone) {
  ScratchDir dir;
  const std::string a = dir / "a.csv";
  const std::string b = dir / "b.json";
  WriteFile(a, "old a\n");
  WriteFile(b, "old b\n");
  ASSERT_EQ(chmod(a.c_str(), 0640), 0);
  {
    PendingFile first(a);
    PendingFile second(b);
    first.Append("new ");
    first.Append("a\n");
    second.Append("new b\n");
    ASSERT_EQ(chmod(b.c_str(), 0444), 0);  // turned read-only before the end
    EXPECT_THROW(CommitAll({&first, &second}), FileWriteError);
  }
  EXPECT_EQ(ReadFile(a), "old a\n");
  EXPECT_EQ(ReadFile(b), "old b\n");
  EXPECT_EQ(dir.Entries(), (std::set<std::string>{"a.csv", "b.json"}));

  ASSERT_EQ(chmod(b.c_str(), 0644), 0);
  PendingFile first(a);
  PendingFile second(b);
  first.Append("new a\n");
  second.Append("new b\n");
  Watch watch;
  CommitAll({&first, &second});
  const std::vector<std::string> expected = {"sync file", "sync file", "rename", "rename",
                                             FolderSync(dir.Path())};
  EXPECT_EQ(Log().calls, expected);
  EXPECT_EQ(ReadFile(a), "new a\n");
  EXPECT_EQ(ReadFile(b), "new b\n");
  struct stat st {};
  ASSERT_EQ(stat(a.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(dir.Entries(), (std::set<std::string>{"a.csv", "b.json"}));
}

}  // namespace
