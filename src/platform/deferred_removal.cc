#include "platform/deferred_removal.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/ini_document.h"

namespace xfr::platform {

DeferredRemoval::~DeferredRemoval() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
  // Queued while no thread ran (it could not be started): removed here.
  for (const std::string& path : queue_) ::unlink(path.c_str());
}

void DeferredRemoval::Remove(std::string host_path) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!thread_.joinable() && !stopping_) {
    try {
      thread_ = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
      // No thread to be had: the file goes now, as it would have without this object.
      lock.unlock();
      ::unlink(host_path.c_str());
      return;
    }
  }
  queue_.push_back(std::move(host_path));
  lock.unlock();
  wake_.notify_one();
}

void DeferredRemoval::Drain() {
  std::unique_lock<std::mutex> lock(mutex_);
  drained_.wait(lock, [this] { return (queue_.empty() && !busy_) || !thread_.joinable(); });
}

void DeferredRemoval::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (true) {
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) break;  // stopping, and nothing left
    std::string path = std::move(queue_.front());
    queue_.pop_front();
    busy_ = true;
    lock.unlock();
    ::unlink(path.c_str());
    lock.lock();
    busy_ = false;
    if (queue_.empty()) drained_.notify_all();
  }
  drained_.notify_all();
}

Status CommitStagedFileDeferringOld(const std::string& staged, const std::string& host_path, DeferredRemoval& removal) {
  const std::string old = host_path + ".old" + std::to_string(::getpid());
  bool kept = ::link(host_path.c_str(), old.c_str()) == 0;
  if (!kept && errno == EEXIST) {
    // Left by an earlier replacement of this file whose removal is still queued, or by a killed run:
    // nobody reads it.
    ::unlink(old.c_str());
    kept = ::link(host_path.c_str(), old.c_str()) == 0;
  }
  Status status = CommitStagedFile(staged, host_path);
  if (kept) removal.Remove(old);
  return status;
}

}  // namespace xfr::platform
