#pragma once
// The undo of a run: every change its units made that is still as the run left it is put back, return by
// return, each return in one unit of work of its own (a kill leaves each return either undone or not),
// its units and their images last first. What changed since (by hand, or by a later run) is left as it is
// and told as a conflict. The undo is a run itself: it is numbered, keeps its own images and can be undone.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "components/archive_db/btrv.h"

namespace xfr {

struct UndoRequest {
  int64_t run = 0;
  bool preview = false;  // everything inside a transaction that is undone at the end; nothing is stored
  int keep_runs = 10;
  // The description of an archive file, made on first use; nullptr for a file the archive does not know.
  std::function<const archive_db::FileSpec*(int16_t file)> describe;
  // A Windows-form path on this machine; empty when its drive is not mapped.
  std::function<std::string(const std::string& windows_path)> to_host;
  std::string workstation, user, command_line;
  // The return's lock, taken as a transfer takes it before the return is changed: false (with the holder's
  // name) when another user holds the return, which is then left as it is. Empty: no locks.
  std::function<bool(int64_t return_number, std::string* holder)> hold_return;
  std::function<void(int64_t return_number)> release_return;
};

// A change of the run that is no longer as the run left it.
struct UndoConflict {
  int64_t return_number = 0;
  int16_t table = 0;          // 0 for the mark file
  std::string where;          // "record 12, byte 40" or the mark file's path
  std::string run_left, now;  // the bytes the run left and those there now (Windows-1252)
};

struct UndoOutcome {
  int64_t undo_run = 0;  // the undo's own number; in a preview the number it would take
  int returns_undone = 0, returns_failed = 0;
  int records_put_back = 0, marks_put_back = 0;
  std::vector<UndoConflict> conflicts;
  // One line per return left as it was: another user held it, or the archive did not let the undo change it.
  std::vector<std::string> failures;
  std::string refused;                // why nothing was done at all; empty when the undo went through
};

// The undo's exit status, kept in its row of the run table: 0 every change put back.
inline constexpr int kUndoConflictsLeft = 4;  // some changes were left as they are (see conflicts)
inline constexpr int kUndoReturnsLeft = 5;    // the archive did not let some returns be changed

int UndoExitStatus(const UndoOutcome& outcome);

UndoOutcome UndoRun(archive_db::clsBtrv& component, const UndoRequest& request);

}  // namespace xfr
