// A save that returned outlasts a power cut: the new content reaches the disk before the rename,
// and the folder that holds the renamed entry after it. A save that was killed leaves nothing once
// the next save has run. fsync and rename are wrapped here to watch the order of the calls, to
// make the folder's flush fail and to stop a save while it holds its temporary file.
#include <dlfcn.h>
#include <errno.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "storage/durable_file.h"
#include "storage/ini_file.h"
#include "tests/skip_in_wasm.h"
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

// Set in a child process that saves: at the flush of its temporary file the save writes a byte
// to `held` and waits for one on `resume`.
struct Pause {
  int held = -1;
  int resume = -1;
};

Pause& PauseAtFileSync() {
  static Pause pause;
  return pause;
}

template <typename Function>
Function Real(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

// A WebAssembly build links its C library statically, and these would clash with it.
#if !defined(__EMSCRIPTEN__)
extern "C" int fsync(int fd) {
  static const auto real = Real<int (*)(int)>("fsync");
  const Pause& pause = PauseAtFileSync();
  struct stat st {};
  const bool folder = fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
  if (pause.held >= 0 && !folder) {
    char byte = 1;
    if (write(pause.held, &byte, 1) != 1 || read(pause.resume, &byte, 1) != 1) _exit(3);
  }
  CallLog& log = Log();
  if (log.watching) {
    if (folder) {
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
#endif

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
  TAVO_SKIP_IN_WASM("fsync and rename cannot be wrapped to watch the order of the calls");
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
  TAVO_SKIP_IN_WASM("fsync and rename cannot be wrapped to watch the order of the calls");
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

// A save of `content` into `file` made by a child process, stopped while it holds its temporary
// file until Kill or Finish.
class StoppedSave {
 public:
  StoppedSave(const std::string& file, const std::string& content) {
    int held[2], resume[2];
    if (pipe(held) != 0 || pipe(resume) != 0) {
      ADD_FAILURE() << "no pipe";
      return;
    }
    pid_ = fork();
    if (pid_ == 0) {
      close(held[0]);
      close(resume[1]);
      PauseAtFileSync() = {held[1], resume[0]};
      try {
        ReplaceFileContent(file, content);
      } catch (...) {
        _exit(1);
      }
      _exit(0);
    }
    close(held[1]);
    close(resume[0]);
    held_ = held[0];
    resume_ = resume[1];
    char byte = 0;
    if (pid_ < 0 || read(held_, &byte, 1) != 1) ADD_FAILURE() << "the save did not reach its flush";
  }
  StoppedSave(const StoppedSave&) = delete;
  StoppedSave& operator=(const StoppedSave&) = delete;
  ~StoppedSave() {
    if (pid_ > 0) Kill();
    close(held_);
    close(resume_);
  }

  // Kills the save as a power cut or `kill -9` would, in the middle of its work.
  void Kill() {
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status));
    pid_ = -1;
  }

  // Lets the save go on; true when it ended without an error.
  bool Finish() {
    const char byte = 1;
    EXPECT_EQ(write(resume_, &byte, 1), 1);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

 private:
  pid_t pid_ = -1;
  int held_ = -1;
  int resume_ = -1;
};

TEST(DurableSave, TheNextSaveRemovesWhatKilledSavesLeft) {
  TAVO_SKIP_IN_WASM("no fork to stop a save in the middle");
  // The longest name a folder takes: its temporary name is cut to fit.
  for (const std::string& name : {std::string("net.ini"), std::string(255, 'n')}) {
    SCOPED_TRACE(name.size());
    ScratchDir dir;
    const std::string file = dir / name;
    WriteFile(file, "old");
    // Each killed save has already removed what the one before it left.
    for (int killed = 0; killed < 3; ++killed) {
      StoppedSave save(file, "killed");
      save.Kill();
      EXPECT_EQ(dir.Entries().size(), 2u);
    }
    EXPECT_EQ(ReadFile(file), "old");
    ReplaceFileContent(file, "new");
    EXPECT_EQ(dir.Entries(), std::set<std::string>{name});
    EXPECT_EQ(ReadFile(file), "new");
  }
}

TEST(DurableSave, ARunningSaveKeepsItsTemporaryFile) {
  TAVO_SKIP_IN_WASM("no fork to stop a save in the middle");
  ScratchDir dir;
  const std::string file = dir / "net.ini";
  WriteFile(file, "old");
  StoppedSave running(file, "running");
  const auto during = dir.Entries();
  ASSERT_EQ(during.size(), 2u);
  ReplaceFileContent(file, "other");
  EXPECT_EQ(dir.Entries(), during);
  EXPECT_EQ(ReadFile(file), "other");
  EXPECT_TRUE(running.Finish());
  EXPECT_EQ(dir.Entries(), std::set<std::string>{"net.ini"});
  EXPECT_EQ(ReadFile(file), "running");
}

TEST(DurableSave, RemovesOnlyStaleFilesOfItsOwnTemporaryForm) {
  TAVO_SKIP_IN_WASM("node's file system under WebAssembly makes no FIFO");
  ScratchDir dir;
  const std::string file = dir / "net.ini";
  WriteFile(file, "old");
  const std::set<std::string> userFiles = {
      "net.ini.backup",           "net.ini.old",
      "net.ini.Ab3xYz",           ".net.ini.tavo-Ab3xY",
      ".net.ini.tavo-Ab3xYz7",    ".net.ini.tavo-Ab3x-z",
      ".net.ini.tavo-Ab3xYz.bak", ".other.ini.tavo-Ab3xYz",
      "net.ini.tavo-Ab3xYz",
  };
  for (const auto& name : userFiles) WriteFile(dir / name, "mine");
  // Of the right form but no file a save made: a folder, a link and a FIFO.
  ASSERT_EQ(mkdir((dir / ".net.ini.tavo-folder").c_str(), 0755), 0);
  ASSERT_EQ(symlink("net.ini.backup", (dir / ".net.ini.tavo-linked").c_str()), 0);
  ASSERT_EQ(mkfifo((dir / ".net.ini.tavo-fifoAA").c_str(), 0644), 0);
  WriteFile(dir / ".net.ini.tavo-Ab3xYz", "stale");

  ReplaceFileContent(file, "new");
  std::set<std::string> expected = userFiles;
  expected.insert(
      {"net.ini", ".net.ini.tavo-folder", ".net.ini.tavo-linked", ".net.ini.tavo-fifoAA"});
  EXPECT_EQ(dir.Entries(), expected);
  for (const auto& name : userFiles) EXPECT_EQ(ReadFile(dir / name), "mine") << name;
}

// Files replaced together: every one flushed before the first rename, each folder flushed once
// after the last, and the old permissions kept.
TEST(DurableSave, ReplacesSeveralFilesAllOrNone) {
  TAVO_SKIP_IN_WASM("fsync and rename cannot be wrapped to watch the order of the calls");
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
