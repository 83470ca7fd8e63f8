#pragma once
// The record write: a record the archive did not have is inserted, one it had is updated, and the tables of
// a buffer group are written by the group's buffer state. Every write first recomputes the record's
// derived search fields (the pre-write routine).

#include <cstdint>
#include <functional>

#include "archive/record_operations.h"
#include "archive/record_reads.h"
#include "components/form_state/form_state.h"

namespace xfr::archive {

// The pre-write routine: recomputes the derived fields of the record of `table` about to be written.
using PreWriteRoutine = std::function<void(int16_t table, records::ClsRs& rs)>;

class RecordWriter {
 public:
  // The buffer state, the locked-numbering flag and the group's table list are read from the form state.
  RecordWriter(Environment& env, RecordOperations& ops, RunFlags& flags, ClsFrm& form, PreWriteRoutine pre_write);

  // Inserts the current table's record (with the next movement number under lock when the form state asks
  // for locked numbering and the table's key has a movement number); nothing in buffer state 4.
  void WriteNewRecord();
  // Updates the current table's record at the area's position; nothing in buffer state 4.
  void WriteExistingRecord();
  // Writes the group's tables by its buffer state (1 new return, 2 existing return, others nothing).
  // The current table is left at the last table written.
  void WriteBufferGroup();
  // The insert LoadBufferGroup makes for a record the archive lacks.
  InsertNewRecord GroupInsert();

  // The buffer group of the form state, for the sections: its table list, its buffer state, the
  // locked-numbering flag, and the load of its tables' records (LoadBufferGroup of record_reads.h).
  void ClearBufferGroup() { form_.ClearColTabDb(); }
  void AddToBufferGroup(const std::string& table) { form_.AddColTabDb(table); }
  void LoadBufferGroup();
  int16_t BufferState() const { return form_.BufState(); }
  void SetBufferState(int16_t state) { form_.SetBufState(state); }
  bool LockedNumbering() const { return form_.WriteLockPrg(); }
  void SetLockedNumbering(bool on) { form_.SetWriteLockPrg(on); }

 private:
  std::vector<int16_t> GroupTables() const;
  // IsChanged of every table of the list, each asked once; true when any answered true.
  bool AnyChanged(const std::vector<int16_t>& tables);

  Environment& env_;
  RecordOperations& ops_;
  RunFlags& flags_;
  ClsFrm& form_;
  PreWriteRoutine pre_write_;
};

}  // namespace xfr::archive
