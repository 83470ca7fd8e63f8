/*
 * Puts back what a recorded run changed in archive records and mark files, using the before and
 * after images stored for its units of work. UndoRun checks the run, enters the undo as a run of
 * its own (or opens a trial for a preview) and takes the returns one by one. Each return is one
 * transaction in which units and images are undone backwards, and data that no longer holds what
 * the run left becomes a conflict. Mark files are staged inside the transaction and renamed after
 * its commit. The undo's own images are stored too, so that it can be undone in turn.
 */
#include "run/run_undo.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <map>

#include "archive/run_images.h"
#include "archive/run_table.h"
#include "archive/unit_images.h"
#include "platform/ini_document.h"
#include "platform/process.h"
#include "sections/business/staged_marks.h"

namespace xfr {
namespace {

using archive::ImageKind;
using archive::UnitImage;
using archive_db::BackendCode;

// Reads the first four bytes as a little-endian number: 05 01 00 00 gives 5 + 256 = 261. The cast
// to unsigned char keeps bytes above 127 from being sign-extended over the higher ones; missing
// bytes count as zero.
int64_t RecordId(const std::string& position) {
  uint32_t value = 0;
  for (size_t i = 0; i < 4 && i < position.size(); ++i) {
    value |= static_cast<uint32_t>(static_cast<unsigned char>(position[i])) << (8 * i);
  }
  return value;
}

// The bytes a segment list holds on one side, for a conflict's text.
std::string Side(const std::vector<archive::ImageSegment>& segments, bool after) {
  std::string text;
  for (const archive::ImageSegment& s : segments) text += (text.empty() ? "" : " | ") + (after ? s.after : s.before);
  return text;
}

// What the data holds now where the run wrote, cut to the length of the run's bytes so that it
// lines up with Side(segments, true) in a conflict.
std::string CurrentAt(const std::string& current, const std::vector<archive::ImageSegment>& segments) {
  std::string text;
  for (const archive::ImageSegment& s : segments) {
    // Without the offset test substr would throw on data that has become shorter than the offset.
    text += (text.empty() ? "" : " | ") + (s.offset < current.size() ? current.substr(s.offset, s.after.size()) : "");
  }
  return text;
}

std::string RecordPlace(int64_t id, const std::vector<archive::ImageSegment>& segments) {
  std::string text = "record " + std::to_string(id);
  // Offsets count from 0, the text from 1: offset 41 reads "byte 42".
  if (!segments.empty()) text += ", byte " + std::to_string(segments.front().offset + 1);
  return text;
}

// A mark file staged beside its target, recorded in the journal of the unit that writes it.
struct StagedMarkFile {
  // The host paths serve the file operations; the Windows path is the key of the journal row.
  std::string staged_host, target_host, staged_windows;
  bool remove_after = false;  // the run made the file: the undo leaves none
};

// One return's undo inside its open unit of work.
class ReturnUndo {
 public:
  // Component and request are kept by reference and must outlive this object.
  ReturnUndo(archive_db::clsBtrv& component, const UndoRequest& request, int64_t return_number)
      : component_(component), backend_(component.backend()), request_(request), number_(return_number) {}

  // A mark file that several units of the run wrote is undone through all of them, last first. An earlier
  // undo that put the return back left it as the first unit found it: its chain is then skipped whole, as
  // the records of a return put back are.
  void NoteMarkChains(const std::vector<std::vector<UnitImage>>& units) {
    // The pointers lead into `units`, which must stay unchanged during this call.
    std::map<std::string, std::pair<const UnitImage*, const UnitImage*>> chains;  // first, last
    std::map<std::pair<int16_t, std::string>, std::pair<const UnitImage*, const UnitImage*>> records;
    for (const std::vector<UnitImage>& images : units) {
      for (const UnitImage& image : images) {
        auto& chain = image.kind == ImageKind::kMarks ? chains[image.position] : records[{image.file, image.position}];
        if (chain.first == nullptr) chain.first = &image;
        chain.second = &image;
      }
    }
    for (const auto& [place, chain] : records) {
      // Say two units took a record from A to B and from B to C, and an earlier undo restored A.
      // The second unit's image knows just B and C and would report a conflict, so the chain is
      // judged by its two ends.
      if (chain.first != chain.second && RecordPutBackAlready(*chain.first, *chain.second)) {
        put_back_already_.insert(std::to_string(place.first) + ":" + place.second);
      }
    }
    for (const auto& [position, chain] : chains) {
      if (chain.first == chain.second) continue;  // one unit: its own test tells
      const std::string host = request_.to_host(position);
      if (host.empty()) continue;
      FinishPendingMarks(position, host);  // what a killed undo committed lands first
      std::string current;
      // A file that cannot be read counts as empty, the same as one that does not exist.
      if (!platform::ReadWholeFile(host, &current).ok()) current.clear();
      // Both tests are needed: after A to B to A the file holds the first unit's old bytes and
      // also the last unit's new ones. That does not prove an earlier undo, so the images are then
      // undone one by one.
      if (!archive::HoldsAfter(current, chain.second->segments) &&
          archive::HoldsAfter(current, Reversed(chain.first->segments))) {
        put_back_already_.insert(host);
      }
    }
  }

  // A record that several units of the run changed, as the first of them found it: an earlier undo put it
  // back whole.
  bool RecordPutBackAlready(const UnitImage& first, const UnitImage& last) {
    const archive_db::FileSpec* spec = request_.describe(first.file);
    // False here and below means "not known": the record is then left to the test of its single
    // images.
    if (!spec || first.kind == ImageKind::kUnseen) return false;
    archive_db::StoredRow row;
    const BackendCode found =
        backend_.ReadById(*spec, component_.Archive(*spec), RecordId(first.position), &row);
    if (found != BackendCode::kOk && found != BackendCode::kNotFound) return false;
    const bool present = found == BackendCode::kOk;
    // The first image tells how the record looks once put back: absent if the run inserted it, the
    // whole old content if the run deleted it, the old bytes in the changed places if it was
    // updated.
    switch (first.kind) {
      case ImageKind::kInserted: return !present;
      case ImageKind::kDeleted: return present && !first.segments.empty() && row.record == first.segments.front().before;
      case ImageKind::kUpdated:
        return present && archive::HoldsAfter(row.record, Reversed(first.segments)) &&
               !(last.kind == ImageKind::kUpdated && archive::HoldsAfter(row.record, last.segments));
      default: return false;
    }
  }

  // False when the archive refused a change (the unit is then to be rolled back).
  bool Undo(const UnitImage& image) {
    // A conflict still answers true: it is noted and the data left as it is. False comes from a
    // failed read, write or staging, or an unknown file.
    return image.kind == ImageKind::kMarks ? UndoMarks(image) : UndoRecord(image);
  }

  const std::vector<UnitImage>& images() const { return images_; }
  std::vector<StagedMarkFile>& staged() { return staged_; }
  int records() const { return records_; }
  int marks() const { return marks_; }
  std::vector<UndoConflict>& conflicts() { return conflicts_; }
  const std::string& error() const { return error_; }

 private:
  // Returns false so that callers can return it directly. It takes the backend's last error, so
  // call it before any further backend call.
  bool Failed(const std::string& what) {
    error_ = what + ": " + backend_.LastError();
    return false;
  }

  // Table 0 stands for a mark file, whose `where` is its path.
  void Conflict(int16_t table, std::string where, std::string run_left, std::string now) {
    conflicts_.push_back({number_, table, std::move(where), std::move(run_left), std::move(now)});
  }

  bool UndoRecord(const UnitImage& image) {
    if (put_back_already_.count(std::to_string(image.file) + ":" + image.position) != 0) return true;
    const int64_t id = RecordId(image.position);
    const archive_db::FileSpec* spec = request_.describe(image.file);
    // There are no old bytes to put back, so the change can just be reported.
    if (image.kind == ImageKind::kUnseen) {
      Conflict(image.table, RecordPlace(id, {}), "(the run did not read it before changing it)", "");
      return true;
    }
    if (!spec) {
      error_ = "file " + std::to_string(image.file) + " is not known to the archive";
      return false;
    }
    const std::string archive = component_.Archive(*spec);
    archive_db::StoredRow row;
    // RecordPutBackAlready uses ReadById, as it just looks; this row may be written next.
    const BackendCode found = backend_.ReadForChange(*spec, archive, id, &row);
    if (found != BackendCode::kOk && found != BackendCode::kNotFound) return Failed("read " + RecordPlace(id, {}));
    const bool present = found == BackendCode::kOk;
    // For an inserted or deleted record the first segment carries the whole content, in `after` or
    // `before` respectively.
    const archive::ImageSegment* whole = image.segments.empty() ? nullptr : &image.segments.front();
    switch (image.kind) {
      case ImageKind::kUpdated: {
        if (present && archive::HoldsAfter(row.record, image.segments)) {
          // The old bytes go into the row as it is now, not into a stored copy, so what others
          // have since changed outside the segments stays.
          std::string before = archive::PutBefore(row.record, image.segments);
          // The difference has to be taken before the update, which moves `before` away. If the
          // update fails the image does no harm: the return is rolled back and its images are not
          // stored.
          images_.push_back({ImageKind::kUpdated, image.file, image.table, image.position,
                             archive::DiffImages(row.record, before)});
          if (backend_.Update(*spec, id, component_.RowOf(*spec, row.table, std::move(before))) != BackendCode::kOk) {
            return Failed("put back " + RecordPlace(id, {}));
          }
          ++records_;
        } else if (!present || !archive::HoldsAfter(row.record, Reversed(image.segments))) {
          // Neither the run's bytes nor the old ones are there, or the record is gone. When the
          // old ones are there, an earlier undo did the work and nothing is reported.
          Conflict(image.table, RecordPlace(id, image.segments), Side(image.segments, true),
                   present ? CurrentAt(row.record, image.segments) : "(no record)");
        }
        return true;
      }
      case ImageKind::kInserted: {
        if (!present) return true;  // gone already
        // Stricter than for an update: the whole record must match, because deleting it would also
        // lose a change made outside the run.
        if (!whole || row.record != whole->after) {
          Conflict(image.table, RecordPlace(id, {}), whole ? whole->after : "", row.record);
          return true;
        }
        // Stored as a deletion with the full content, from which a later undo can insert the
        // record again.
        images_.push_back({ImageKind::kDeleted, image.file, image.table, image.position,
                           archive::DiffImages(row.record, "")});
        if (backend_.Delete(*spec, id) != BackendCode::kOk) return Failed("remove " + RecordPlace(id, {}));
        ++records_;
        return true;
      }
      case ImageKind::kDeleted: {
        if (!whole) return true;
        if (present) {
          // The id is taken. The same content means it was put back already; other content is
          // reported and not overwritten.
          if (row.record != whole->before) Conflict(image.table, RecordPlace(id, {}), "(no record)", row.record);
          return true;
        }
        images_.push_back({ImageKind::kInserted, image.file, image.table, image.position,
                           archive::DiffImages("", whole->before)});
        // The record returns under its old id, the one the images refer to. The table comes from
        // the image, as there is no row to take it from.
        if (backend_.InsertAt(*spec, id, component_.RowOf(*spec, image.table, whole->before)) != BackendCode::kOk) {
          return Failed("put back " + RecordPlace(id, {}));
        }
        ++records_;
        return true;
      }
      default: return true;
    }
  }

  // Swaps the sides, so that HoldsAfter on the result asks whether the data holds the bytes from
  // before the run.
  static std::vector<archive::ImageSegment> Reversed(const std::vector<archive::ImageSegment>& segments) {
    std::vector<archive::ImageSegment> reversed = segments;
    for (archive::ImageSegment& s : reversed) std::swap(s.before, s.after);
    return reversed;
  }

  // What a killed writer of this workstation left between its commit and the rename (an undo, a run) is
  // finished first, as a run's opening of the return does: an empty file stands for none.
  void FinishPendingMarks(const std::string& target, const std::string& host_target) {
    std::vector<archive_db::StagedFileRow> rows;
    // A preview leaves these files alone, because renames on disk are not part of the trial.
    if (request_.preview || backend_.StagedFiles(target, &rows) != BackendCode::kOk) return;
    for (const archive_db::StagedFileRow& row : rows) {
      const std::string staged = request_.to_host(row.staged);
      // A process id means something just on its own workstation, and a writer that still runs may
      // yet land or discard its file itself.
      if (staged.empty() || row.workstation != platform::HostName() || platform::ProcessRunning(row.pid)) continue;
      std::string content;
      // The checksum from the journal must match, so a file that was cut short or altered does not
      // replace the target.
      if (platform::ReadWholeFile(staged, &content).ok() && sections::MarksChecksum(content) == row.checksum &&
          platform::CommitStagedFile(staged, host_target).ok()) {
        if (content.empty()) std::remove(host_target.c_str());
      } else {
        platform::DiscardStagedFile(staged);
      }
      (void)backend_.ForgetStagedFile(row.staged);
    }
  }

  bool UndoMarks(const UnitImage& image) {
    const std::string host = request_.to_host(image.position);
    if (host.empty()) {
      Conflict(0, image.position, "(a drive this workstation does not map)", "");
      return true;
    }
    if (put_back_already_.count(host) != 0) return true;
    // An earlier unit of this return's undo may have staged the file already: that is what it holds now.
    std::string current;
    // The target on disk does not change until the commit. If the run left C and the later unit's
    // undo has staged B, the earlier unit must be compared with B, not with the C still on disk.
    if (auto staged = staged_content_.find(host); staged != staged_content_.end()) {
      current = staged->second;
    } else {
      FinishPendingMarks(image.position, host);
      if (!platform::ReadWholeFile(host, &current).ok()) current.clear();
    }
    if (!archive::HoldsAfter(current, image.segments)) {
      // Put back already (a second undo), or changed since.
      if (!archive::HoldsAfter(current, Reversed(image.segments))) {
        Conflict(0, image.position, Side(image.segments, true), CurrentAt(current, image.segments));
      }
      return true;
    }
    const std::string before = archive::PutBefore(current, image.segments);
    // One staged file per mark file: the latest (the earliest unit's content) replaces what an undone later
    // unit staged, so that what lands, now or after a kill, does not hang on the order of renames.
    auto earlier = std::find_if(staged_.begin(), staged_.end(),
                                [&](const StagedMarkFile& staged) { return staged.target_host == host; });
    if (earlier != staged_.end()) {
      platform::DiscardStagedFile(earlier->staged_host);
      (void)backend_.ForgetStagedFile(earlier->staged_windows);
      staged_.erase(earlier);
    }
    StagedMarkFile file;
    file.target_host = host;
    file.remove_after = before.empty();
    if (!platform::StageFile(host, before, false, &file.staged_host).ok()) {
      error_ = "stage the mark file " + image.position;
      return false;
    }
    // Joins the Windows folder of the target with the name of the staged file: "D:\A\m.dat" and
    // "/mnt/d/A/m.tmp" give "D:\A\m.tmp".
    file.staged_windows =
        image.position.substr(0, image.position.rfind('\\') + 1) + file.staged_host.substr(file.staged_host.rfind('/') + 1);
    // Listed before the journal is written, so that if that write fails PutBackReturn still finds
    // the file and discards it.
    staged_.push_back(file);
    // The journal row belongs to the same transaction as the records: after a kill, a committed
    // undo can still be finished from it, and one rolled back leaves no row.
    if (backend_.RecordStagedFile({file.staged_windows, image.position, sections::MarksChecksum(before),
                                   platform::HostName(), platform::ProcessId()}) != BackendCode::kOk) {
      return Failed("record the mark file " + image.position);
    }
    // The step from what the file held before this unit's undo, not from what is on disk, so
    // several units give a chain of images.
    images_.push_back({ImageKind::kMarks, 0, 0, image.position, archive::DiffImages(current, before)});
    staged_content_[host] = before;
    ++marks_;
    return true;
  }

  archive_db::clsBtrv& component_;
  archive_db::ArchiveBackend& backend_;
  const UndoRequest& request_;
  int64_t number_;
  std::vector<UnitImage> images_;  // the undo's own, for its undo
  std::vector<StagedMarkFile> staged_;
  std::map<std::string, std::string> staged_content_;  // host path -> what its latest staged file holds
  // Mark files (by host path) and records ("file:position") an earlier undo put back through a chain.
  std::set<std::string> put_back_already_;
  std::vector<UndoConflict> conflicts_;
  int records_ = 0, marks_ = 0;
  std::string error_;
};

// The returns of the run, the one changed last first, each with its units in their order.
std::vector<std::pair<int64_t, std::vector<const archive::StoredUnit*>>> ByReturn(
    const std::vector<archive::StoredUnit>& units) {
  // The lists point into `units`, which must outlive the result.
  std::map<int64_t, std::vector<const archive::StoredUnit*>> returns;
  for (const archive::StoredUnit& unit : units) returns[unit.return_number].push_back(&unit);
  std::vector<std::pair<int64_t, std::vector<const archive::StoredUnit*>>> ordered(returns.begin(), returns.end());
  // Compares the last unit of each return: with units 1 and 4 for return 10 and units 2 and 3 for
  // return 7, return 10 comes first. A list exists just because a unit was added, so back() has an
  // element.
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const auto& a, const auto& b) { return a.second.back()->unit > b.second.back()->unit; });
  return ordered;
}

void PutBackReturn(archive_db::clsBtrv& component, const UndoRequest& request, int64_t number,
                   const std::vector<const archive::StoredUnit*>& units, UndoOutcome& outcome);

// One return's undo under its lock.
void UndoReturn(archive_db::clsBtrv& component, const UndoRequest& request, int64_t number,
                const std::vector<const archive::StoredUnit*>& units, UndoOutcome& outcome) {
  std::string holder;
  // Without a hold_return callback the return is undone without a lock.
  if (request.hold_return && !request.hold_return(number, &holder)) {
    outcome.failures.push_back("return " + std::to_string(number) + ": held by another user" +
                               (holder.empty() ? std::string() : " (" + holder + ")"));
    ++outcome.returns_failed;
    return;
  }
  PutBackReturn(component, request, number, units, outcome);
  // Reached after a failure too, since PutBackReturn reports it in the outcome and returns
  // normally.
  if (request.release_return) request.release_return(number);
}

// Everything for one return happens in one transaction. `whole` turns false at the first error and
// each later step tests it, so the code falls through to the rollback with the first error's text.
void PutBackReturn(archive_db::clsBtrv& component, const UndoRequest& request, int64_t number,
                   const std::vector<const archive::StoredUnit*>& units, UndoOutcome& outcome) {
  archive_db::ArchiveBackend& backend = component.backend();
  ReturnUndo undo(component, request, number);
  bool whole = backend.Begin() == BackendCode::kOk;
  std::string error = whole ? std::string() : "begin: " + backend.LastError();
  std::vector<std::vector<UnitImage>> decoded(units.size());
  // The units are decoded before anything is changed, so damaged images fail the return while it
  // is still untouched.
  for (size_t i = 0; whole && i < units.size(); ++i) {
    if (!archive::DecodeUnitImages(units[i]->images, &decoded[i])) {
      whole = false;
      error = "the images of unit " + std::to_string(units[i]->unit) + " are damaged";
    }
  }
  // Has to come before the first Undo: it compares the ends of the chains with data this undo has
  // not yet changed.
  if (whole) undo.NoteMarkChains(decoded);
  // Backwards through units and images: after A to B to C, the image B to C must be undone before
  // A to B finds its B.
  for (auto unit = decoded.rbegin(); whole && unit != decoded.rend(); ++unit) {
    for (auto image = unit->rbegin(); whole && image != unit->rend(); ++image) whole = undo.Undo(*image);
    if (!whole) error = undo.error();
  }
  // Stored before the commit, so the changes and the means to undo them land together. A return
  // where nothing was put back stores nothing.
  if (whole && !request.preview && !undo.images().empty()) {
    archive::RunImages store(backend);
    whole = store.Store(outcome.undo_run, number, archive::EncodeUnitImages(undo.images())) == BackendCode::kOk;
    if (!whole) error = store.error();
  }
  if (whole && backend.Commit() != BackendCode::kOk) {
    whole = false;
    error = "commit: " + backend.LastError();
  }
  if (!whole) {
    // When Begin itself failed there may be no transaction to roll back.
    if (backend.in_transaction()) (void)backend.Rollback();
    // The targets are untouched so far, so dropping the staged files is enough. The counts and
    // conflicts of a failed return do not reach the outcome.
    for (const StagedMarkFile& file : undo.staged()) platform::DiscardStagedFile(file.staged_host);
    outcome.failures.push_back("return " + std::to_string(number) + ": " + error);
    ++outcome.returns_failed;
    return;
  }
  // Committed: the marks land; a kill before this is finished by the next start from the journal.
  for (const StagedMarkFile& file : undo.staged()) {
    if (request.preview) {
      platform::DiscardStagedFile(file.staged_host);
      continue;
    }
    // The empty file is removed just after its rename succeeded; otherwise the target still holds
    // the run's marks.
    if (platform::CommitStagedFile(file.staged_host, file.target_host).ok() && file.remove_after) {
      std::remove(file.target_host.c_str());
    }
    (void)backend.ForgetStagedFile(file.staged_windows);
  }
  outcome.records_put_back += undo.records();
  outcome.marks_put_back += undo.marks();
  for (UndoConflict& conflict : undo.conflicts()) outcome.conflicts.push_back(std::move(conflict));
  ++outcome.returns_undone;
}

}  // namespace

int UndoExitStatus(const UndoOutcome& outcome) {
  // A failed return outranks conflicts when both occur.
  if (outcome.returns_failed > 0) return kUndoReturnsLeft;
  return outcome.conflicts.empty() ? 0 : kUndoConflictsLeft;
}

UndoOutcome UndoRun(archive_db::clsBtrv& component, const UndoRequest& request) {
  UndoOutcome outcome;
  archive_db::ArchiveBackend& backend = component.backend();
  archive::RunTable table(backend);
  std::vector<archive::RunRow> runs;
  // The refusals up to the empty-units test come before the undo is entered in the run table, so a
  // refused undo leaves no row there.
  if (table.List(&runs) != BackendCode::kOk) {
    outcome.refused = table.error();
    return outcome;
  }
  if (std::none_of(runs.begin(), runs.end(), [&](const archive::RunRow& r) { return r.number == request.run; })) {
    outcome.refused = "run " + std::to_string(request.run) + " is not in the run table";
    return outcome;
  }
  archive::RunImages images(backend);
  std::vector<archive::StoredUnit> units;
  if (images.Ensure() != BackendCode::kOk || images.Units(request.run, &units) != BackendCode::kOk) {
    outcome.refused = images.error();
    return outcome;
  }
  if (units.empty()) {
    outcome.refused = "run " + std::to_string(request.run) +
                      " keeps nothing to undo (it changed nothing, or it is older than the runs kept)";
    return outcome;
  }
  archive::RunRow row;
  row.started = archive::RunTimeNow();
  row.workstation = request.workstation;
  row.user = request.user;
  row.command_line = request.command_line;
  if (request.preview) {
    (void)table.NextNumber(&outcome.undo_run);
    // The returns then go through the same code as a real undo, and EndTrial closes the trial
    // around their transactions.
    if (backend.BeginTrial() != BackendCode::kOk) {
      outcome.refused = "the preview cannot begin: " + backend.LastError();
      return outcome;
    }
  } else {
    if (table.Start(&row) != BackendCode::kOk) {
      outcome.refused = table.error();
      return outcome;
    }
    outcome.undo_run = row.number;
    // The undo counts among the runs kept: as run 40 with keep_runs 10 it passes 40 - 10 + 1 = 31.
    // The units to undo are already in memory, so the dropping cannot take them away.
    int64_t dropped = 0;
    (void)images.DropBefore(row.number - request.keep_runs + 1, &dropped);
  }
  for (const auto& [number, of_return] : ByReturn(units)) UndoReturn(component, request, number, of_return, outcome);
  if (request.preview) {
    backend.EndTrial();
    return outcome;
  }
  row.ended = archive::RunTimeNow();
  // The columns of a run are reused: read holds the units, transferred the records put back, not
  // transferred the conflicts. Marks put back are not counted in the row.
  row.read = static_cast<int64_t>(units.size());
  row.transferred = outcome.records_put_back;
  row.not_transferred = static_cast<int64_t>(outcome.conflicts.size());
  row.exit_status = UndoExitStatus(outcome);
  (void)table.Finish(row);
  return outcome;
}

}  // namespace xfr
