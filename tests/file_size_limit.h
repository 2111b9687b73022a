// Makes writes fail part way, as on a full disk: while a SmallFileLimit lives, no file this
// process writes may grow beyond 4 KiB, and SIGXFSZ is ignored, so an overlong write fails with
// EFBIG instead of ending the process.
#pragma once

#include <sys/resource.h>

#include <csignal>

class SmallFileLimit {
 public:
  SmallFileLimit() {
    handler_ = std::signal(SIGXFSZ, SIG_IGN);
    if (getrlimit(RLIMIT_FSIZE, &saved_) != 0) return;
    rlimit small = saved_;
    small.rlim_cur = 4096;
    set_ = setrlimit(RLIMIT_FSIZE, &small) == 0;
  }
  SmallFileLimit(const SmallFileLimit&) = delete;
  SmallFileLimit& operator=(const SmallFileLimit&) = delete;
  // The limit and the signal's handling as they were.
  ~SmallFileLimit() {
    if (set_) setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, handler_);
  }

  // True when the limit is in force; a test asserts it before it writes.
  bool Set() const { return set_; }

 private:
  rlimit saved_{};
  void (*handler_)(int) = SIG_DFL;
  bool set_ = false;
};
