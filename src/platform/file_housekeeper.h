#pragma once
// Files made and removed on a thread of their own. Freeing a file's blocks can mean waiting for the disk (a
// file system that discards freed blocks at once does so while the caller waits), and making a file means
// searching for a free inode (long on a file system that keeps recently freed ones aside): a caller that
// writes a file for every record need wait for neither. Fresh files are made without a name, so that making
// them never holds the folder that the caller renames files in, and so that a killed run leaves none.
// Whatever is queued when the object goes is removed before it is gone.

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "platform/status.h"

namespace xfr::platform {

class FileHousekeeper {
 public:
  FileHousekeeper() = default;
  ~FileHousekeeper();
  FileHousekeeper(const FileHousekeeper&) = delete;
  FileHousekeeper& operator=(const FileHousekeeper&) = delete;

  // Queues the file for removal (the thread starts with the first request); a file already gone is no error.
  void Remove(std::string host_path);
  // Returns once every file queued so far is removed.
  void Drain();

  // An empty file that this object made in `host_folder` without a name (open for writing; the caller
  // names it with StageFileInFreshFile or closes it, and it vanishes), -1 when none is ready yet: the caller
  // then makes its own. Asking for a folder starts keeping a few ready there, and stops it for the folder
  // asked before. A folder whose file system cannot make unnamed files gets none.
  int TakeFreshFile(const std::string& host_folder);
  // The name a fresh file of `host_folder` takes: `prefix` + ".tmp" + the process id and a sequence number
  // of the process (as RemoveStaleStagedFiles knows a staged file).
  std::string NextFreshName(const std::string& host_folder, const std::string& prefix);
  // No more fresh files for the current folder (they could not be named there).
  void StopFreshFiles();

  // The second name under which CommitStagedFileDeferringOld keeps a file it replaces: `host_path` +
  // ".old" + the process id and a sequence number.
  std::string NextReplacedName(const std::string& host_path);

 private:
  void StartLocked();
  void Run();
  // Makes one fresh file of the current folder outside the lock; false when none can be made there.
  bool MakeFreshFile(std::unique_lock<std::mutex>& lock);

  std::mutex mutex_;
  std::condition_variable wake_;     // work queued, or the end
  std::condition_variable drained_;  // the removals ran out
  std::deque<std::string> queue_;    // to remove
  std::deque<int> fresh_;            // made, not taken: open descriptors
  std::string fresh_folder_;
  unsigned long replaced_named_ = 0;
  bool fresh_failed_ = false;  // the folder refused a file: not tried again until another folder is asked
  bool busy_ = false;          // the thread is removing a file it took off the queue
  bool stopping_ = false;
  bool no_thread_ = false;  // none could be started: everything happens on the caller's thread
  std::thread thread_;
};

// Replaces `host_path` by `staged` (an atomic rename) as CommitStagedFile does, but keeps the replaced file
// under a second name (NextReplacedName) until `housekeeper` removes it: the rename then
// frees nothing, and the freeing happens off the caller's path. Where the file system has no hard links the
// replaced file is freed by the rename, as before.
Status CommitStagedFileDeferringOld(const std::string& staged, const std::string& host_path,
                                    FileHousekeeper& housekeeper);

}  // namespace xfr::platform
