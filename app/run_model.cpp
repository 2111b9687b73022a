#include "app/run_model.h"

#include <atomic>
#include <chrono>
#include <utility>

#include "app/application.h"
#include "run/batch.h"

namespace {

// How long the batch thread learns before it hands what it did over to the event loop: often
// enough for a smooth progress bar, seldom enough to cost the batch nothing.
constexpr std::chrono::milliseconds kHandOverEvery{25};
// How long the event loop's thread looks for the end of a batch before it sleeps until then.
constexpr std::chrono::microseconds kSpinFor{2000};

}  // namespace

class RunModel::BatchThread {
 public:
  // `wake` is called on the batch thread whenever there is something to take.
  explicit BatchThread(std::function<void()> wake)
      : wake_(std::move(wake)), thread_([this] { Loop(); }) {}
  BatchThread(const BatchThread&) = delete;
  BatchThread& operator=(const BatchThread&) = delete;
  // Stops a batch under way and waits for the thread to end.
  ~BatchThread() {
    {
      const std::lock_guard lock(mutex_);
      quit_ = true;
    }
    stop_ = true;
    changed_.notify_all();
    thread_.join();
  }

  void Start(std::string job) {
    {
      const std::lock_guard lock(mutex_);
      job_ = std::move(job);
      hasJob_ = true;
      ended_ = false;
      endedSoon_ = false;
      error_ = nullptr;
      stop_ = false;
    }
    changed_.notify_all();
  }
  void Stop() { stop_ = true; }
  // Waits at most `milliseconds` for the batch to end; true when it has.
  bool WaitForEnd(int milliseconds) {
    // A short batch ends within moments: looking again for those first saves the wake-up of a
    // sleeping thread, which costs as much as the batch itself.
    const auto spinUntil = std::chrono::steady_clock::now() + kSpinFor;
    while (!endedSoon_.load() && std::chrono::steady_clock::now() < spinUntil) {
      std::this_thread::yield();
    }
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(milliseconds),
                             [this] { return ended_; });
  }

  struct Taken {
    std::string Events;
    bool Ended = false;
    std::exception_ptr Error;
  };
  // The events since the last call, and whether the batch ended (with the exception it threw).
  Taken Take() {
    const std::lock_guard lock(mutex_);
    Taken taken{std::exchange(events_, {}), ended_, error_};
    ended_ = false;
    error_ = nullptr;
    return taken;
  }

 private:
  void Loop() {
    // Kept from batch to batch, so that the run's streams go on from where the last one left them.
    BatchWorker worker;
    for (;;) {
      std::string job;
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return quit_ || hasJob_; });
        if (quit_) return;
        job = std::move(job_);
        hasJob_ = false;
      }
      try {
        worker.Begin(job);
        for (bool going = true; going;) {
          const auto since = std::chrono::steady_clock::now();
          going = worker.Advance([&] {
            return stop_.load() || std::chrono::steady_clock::now() - since >= kHandOverEvery;
          });
          if (going && stop_) worker.Stop();
          Hand(worker.TakeEvents(), !going, nullptr);
        }
      } catch (...) {
        Hand(worker.TakeEvents(), true, std::current_exception());
      }
    }
  }

  void Hand(std::string events, bool ended, std::exception_ptr error) {
    {
      const std::lock_guard lock(mutex_);
      events_ += events;
      if (ended) {
        ended_ = true;
        endedSoon_ = true;
        error_ = std::move(error);
      }
    }
    changed_.notify_all();
    wake_();
  }

  std::function<void()> wake_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string job_;
  bool hasJob_ = false;
  bool quit_ = false;
  std::string events_;
  bool ended_ = false;
  std::exception_ptr error_;
  std::atomic<bool> stop_{false};
  // ended_ for a look without the lock.
  std::atomic<bool> endedSoon_{false};
  // Last, so that it starts once everything it uses is made.
  std::thread thread_;
};

RunModel::RunModel(QObject* parent) : QObject(parent) {
  run_.Session().SetListener(&relay_);
  editScore_.setSingleShot(true);
  editScore_.setInterval(kEditScorePauseMilliseconds);
  connect(&editScore_, &QTimer::timeout, this, [this] { run_.Session().ScoreEditsPaused(); });
}

RunModel::~RunModel() {
  thread_.reset();
  run_.Session().SetListener(nullptr);
}

void RunModel::Relay::NetworkEdited() {
  model_.editScore_.start();
  emit model_.NetworkEdited();
}

void RunModel::LearnOnThread(const std::function<std::string()>& begin,
                             std::function<void(std::int64_t, bool)> ended, int quiet) {
  if (!thread_) {
    thread_ = std::make_unique<BatchThread>([this] {
      QMetaObject::invokeMethod(
          this, [this] { RunHandler([this] { TakeBatchEvents(); }); }, Qt::QueuedConnection);
    });
  }
  std::string job = begin();
  ended_ = std::move(ended);
  batching_ = true;
  thread_->Start(std::move(job));
  const bool short_ = thread_->WaitForEnd(quiet);
  TakeBatchEvents();
  if (!short_ && batching_) emit LongBatch();
}

void RunModel::StopBatch() {
  if (batching_) thread_->Stop();
}

void RunModel::TakeBatchEvents() {
  if (!batching_) return;
  BatchThread::Taken taken = thread_->Take();
  std::int64_t learned = 0;
  if (!taken.Events.empty()) {
    try {
      run_.AdoptBatch(taken.Events, &learned);
    } catch (...) {
      // Events that do not read end the batch here, as the thread's own exception does.
      thread_->Stop();
      thread_->WaitForEnd(60000);
      thread_->Take();
      taken.Ended = true;
      taken.Error = std::current_exception();
    }
  }
  if (!taken.Ended) return;
  batching_ = false;
  const std::function<void(std::int64_t, bool)> ended = std::exchange(ended_, {});
  if (taken.Error) RunHandler([&] { std::rethrow_exception(taken.Error); });
  if (ended) RunHandler([&] { ended(learned, taken.Error != nullptr); });
  RunWaitingCommands();
}

void RunModel::Command(std::function<void()> command) {
  if (batching_) {
    waiting_.push_back(std::move(command));
    return;
  }
  RunHandler(command);
}

void RunModel::RunWaitingCommands() {
  while (!batching_ && !waiting_.empty()) {
    const std::function<void()> command = std::move(waiting_.front());
    waiting_.pop_front();
    RunHandler(command);
  }
}
