#include "platform/file_housekeeper.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "platform/ini_document.h"

namespace xfr::platform {

namespace {

// How many fresh files are kept ready: enough for the records of a busy moment.
constexpr size_t kFreshFilesReady = 8;
// The thread is woken when this many removals wait or the fresh files are down to this many: waking it
// for every file costs the caller more than the file itself.
constexpr size_t kWakeBatch = kFreshFilesReady / 2;
// Fresh files are numbered for the whole process: the housekeepers of a run's workers name theirs in one
// folder, and a name taken by one would fail the other's file.
std::atomic<unsigned long> fresh_files_named{0};

std::string ProcessNumber(unsigned long number) {
  char text[48];
  std::snprintf(text, sizeof text, "%ld%09lu", static_cast<long>(::getpid()), number);
  return text;
}

}  // namespace

FileHousekeeper::~FileHousekeeper() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
  for (const std::string& path : queue_) ::unlink(path.c_str());
  for (int fd : fresh_) ::close(fd);
}

void FileHousekeeper::StartLocked() {
  if (thread_.joinable() || no_thread_ || stopping_) return;
  try {
    thread_ = std::thread([this] { Run(); });
  } catch (const std::system_error&) {
    no_thread_ = true;
  }
}

void FileHousekeeper::Remove(std::string host_path) {
  std::unique_lock<std::mutex> lock(mutex_);
  StartLocked();
  if (no_thread_) {
    // The file goes now, as it would have without this object.
    lock.unlock();
    ::unlink(host_path.c_str());
    return;
  }
  queue_.push_back(std::move(host_path));
  const bool wake = queue_.size() >= kWakeBatch;
  lock.unlock();
  if (wake) wake_.notify_one();
}

void FileHousekeeper::Drain() {
  std::unique_lock<std::mutex> lock(mutex_);
  wake_.notify_one();
  drained_.wait(lock, [this] { return (queue_.empty() && !busy_) || !thread_.joinable(); });
}

int FileHousekeeper::TakeFreshFile(const std::string& host_folder) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (host_folder != fresh_folder_) {
    for (int fd : fresh_) ::close(fd);
    fresh_.clear();
    fresh_folder_ = host_folder;
    fresh_failed_ = false;
  }
  StartLocked();
  int taken = -1;
  if (!fresh_.empty()) {
    taken = fresh_.front();
    fresh_.pop_front();
  }
  // Queued removals go with the same wake.
  const bool wake = fresh_.size() <= kWakeBatch && !fresh_failed_;
  lock.unlock();
  if (wake) wake_.notify_one();
  return taken;
}

std::string FileHousekeeper::NextFreshName(const std::string& host_folder, const std::string& prefix) {
  return host_folder + "/" + prefix + ".tmp" + ProcessNumber(fresh_files_named.fetch_add(1));
}

void FileHousekeeper::StopFreshFiles() {
  std::lock_guard<std::mutex> lock(mutex_);
  fresh_failed_ = true;
  for (int fd : fresh_) ::close(fd);
  fresh_.clear();
}

bool FileHousekeeper::MakeFreshFile(std::unique_lock<std::mutex>& lock) {
  const std::string folder = fresh_folder_;
  lock.unlock();
  const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
  lock.lock();
  if (fd < 0) return false;
  if (folder == fresh_folder_ && !fresh_failed_) {
    fresh_.push_back(fd);
  } else {
    ::close(fd);  // the folder changed meanwhile
  }
  return true;
}

void FileHousekeeper::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (true) {
    const auto fresh_wanted = [this] {
      return !stopping_ && !fresh_folder_.empty() && !fresh_failed_ && fresh_.size() < kFreshFilesReady;
    };
    wake_.wait(lock, [&] { return stopping_ || !queue_.empty() || fresh_wanted(); });
    if (!queue_.empty()) {
      std::string path = std::move(queue_.front());
      queue_.pop_front();
      busy_ = true;
      lock.unlock();
      ::unlink(path.c_str());
      lock.lock();
      busy_ = false;
      if (queue_.empty()) drained_.notify_all();
      continue;
    }
    if (stopping_) break;
    if (!MakeFreshFile(lock)) fresh_failed_ = true;
  }
  drained_.notify_all();
}

std::string FileHousekeeper::NextReplacedName(const std::string& host_path) {
  std::unique_lock<std::mutex> lock(mutex_);
  const unsigned long number = replaced_named_++;
  lock.unlock();
  return host_path + ".old" + ProcessNumber(number);
}

Status CommitStagedFileDeferringOld(const std::string& staged, const std::string& host_path,
                                    FileHousekeeper& housekeeper) {
  // A name of its own for every replacement: the removal of the file's previous one may still be queued.
  const std::string old = housekeeper.NextReplacedName(host_path);
  bool kept = ::link(host_path.c_str(), old.c_str()) == 0;
  if (!kept && errno == EEXIST) {
    // Left by a killed run of a process with the same id: nobody reads it.
    ::unlink(old.c_str());
    kept = ::link(host_path.c_str(), old.c_str()) == 0;
  }
  Status status = CommitStagedFile(staged, host_path);
  if (kept) housekeeper.Remove(old);
  return status;
}

}  // namespace xfr::platform
