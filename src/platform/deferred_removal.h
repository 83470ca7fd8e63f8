#pragma once
// Files removed on a thread of their own. Freeing a file's blocks can mean waiting for the disk (a file
// system that discards freed blocks at once does so while the caller waits), and the caller need not wait
// for a file nobody reads any more. Whatever is queued when the object goes is removed before it is gone.

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "platform/status.h"

namespace xfr::platform {

class DeferredRemoval {
 public:
  DeferredRemoval() = default;
  ~DeferredRemoval();
  DeferredRemoval(const DeferredRemoval&) = delete;
  DeferredRemoval& operator=(const DeferredRemoval&) = delete;

  // Queues the file for removal (the thread starts with the first one); a file already gone is no error.
  void Remove(std::string host_path);
  // Returns once every file queued so far is removed.
  void Drain();

 private:
  void Run();

  std::mutex mutex_;
  std::condition_variable wake_;     // a file queued, or the end
  std::condition_variable drained_;  // the queue ran empty
  std::deque<std::string> queue_;
  bool busy_ = false;  // the thread is removing a file it took off the queue
  bool stopping_ = false;
  std::thread thread_;
};

// Replaces `host_path` by `staged` (an atomic rename) as CommitStagedFile does, but keeps the replaced file
// under a second name, `host_path` + ".old" + the process id, until `removal` removes it: the rename then
// frees nothing, and the freeing happens off the caller's path. Where the file system has no hard links the
// replaced file is freed by the rename, as before.
Status CommitStagedFileDeferringOld(const std::string& staged, const std::string& host_path, DeferredRemoval& removal);

}  // namespace xfr::platform
