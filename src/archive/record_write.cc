/*
 * Writes the current table's record to the archive, as an insert or an update, and does the same
 * for a whole buffer group. Outside the read-only state each write runs the pre-write routine
 * first; a plain insert then stores the area's position, and an update needs one. The group write
 * picks the path by buffer state and makes each table current before writing it. Change marks help
 * decide whether a group is written at all, and a write that reaches its end clears the mark.
 */
#include "archive/record_write.h"

#include "archive/record_reads.h"

#include "archive/declaration_locks.h"
#include "environment/messages.h"
#include "environment/run_context.h"
#include "environment/text.h"
#include "records/record_keys.h"

namespace xfr::archive {

RecordWriter::RecordWriter(Environment& env, RecordOperations& ops, RunFlags& flags, ClsFrm& form,
                           PreWriteRoutine pre_write)
    : env_(env), ops_(ops), flags_(flags), form_(form), pre_write_(std::move(pre_write)) {}

void RecordWriter::WriteNewRecord() {
  if (form_.BufState() == kBufferReadOnly) return;
  records::TableAreas& areas = ops_.areas();
  const int16_t t = areas.current_table();
  pre_write_(t, areas.Buffer(t));
  // Only a key with a movement number can be numbered: any other key would have its last part (a table
  // code, or the return's own number) replaced.
  const bool numbered = (areas.definitions().GETFLAGKEY(t) & records::kDefMovement) != 0;
  if (form_.WriteLockPrg() && numbered && !areas.definitions().IsTextTable(t)) {
    auto [segments, length] = records::MovementSegment(areas.definitions(), t);
    std::string prefix = records::KeyPrefix(areas, records::KeyFromRecord(areas, 1));
    std::string nines(static_cast<size_t>(length), '9');
    // The nines form the highest possible key under the parent: prefix 0001035 with length 4 gives
    // 00010359999. A key of one segment uses the nines alone.
    NextMovementNumber(ops_, flags_, env_, segments == 1 ? nines : prefix + nines, prefix, segments, length, 1);
  } else {
    std::string position, found;
    if (ops_.InsertRecord(position, 1, found) == 0) areas.SetPosition(t, position);
  }
  areas.ClearChanged(t);
}

void RecordWriter::WriteExistingRecord() {
  if (form_.BufState() == kBufferReadOnly) return;
  records::TableAreas& areas = ops_.areas();
  const int16_t t = areas.current_table();
  pre_write_(t, areas.Buffer(t));
  if (!areas.HasPosition(t)) {
    // A changed area without archive record is one whose insert already failed and was reported.
    if (!areas.IsChanged(t)) ShowMessage(env_, 90005);
    return;
  }
  // GetDirect reads into the area, so the pending edits are saved first and put back even when the
  // read fails.
  const std::string kept = areas.GetRecord(t);
  std::string position = areas.GetPosition(t);
  std::string found;
  int16_t read = ops_.GetDirect(position, 1, found);
  areas.LoadRecord(t, kept);
  if (read != 0) return;
  // A record of another parent only brings a warning; the update still goes ahead.
  if (records::KeyPrefix(areas, records::TableKey(areas, 1)) != records::KeyPrefix(areas, found)) {
    ShowMessage(env_, 90001, std::to_string(t));
  }
  std::string updated;
  ops_.UpdateRecord(position, 1, updated);
  areas.ClearChanged(t);
}

void RecordWriter::LoadBufferGroup() {
  std::vector<int16_t> tables;
  for (const std::string& table : form_.ColTabDb()) tables.push_back(ToInteger16(NumericValue(table)));
  archive::LoadBufferGroup(ops_, form_.BufState(), tables, GroupInsert());
}

std::vector<int16_t> RecordWriter::GroupTables() const {
  std::vector<int16_t> tables;
  for (const std::string& item : form_.ColTabDb()) {
    int16_t t = ToInteger16(NumericValue(item));
    if (t == 0) break;
    tables.push_back(t);
  }
  return tables;
}

bool RecordWriter::AnyChanged(const std::vector<int16_t>& tables) {
  bool any = false;
  for (int16_t t : tables) {
    // Every table is asked once: the question also runs the force-data merge of its area.
    if (ops_.areas().IsChanged(t)) any = true;
  }
  return any;
}

void RecordWriter::WriteBufferGroup() {
  const std::vector<int16_t> tables = GroupTables();
  records::TableAreas& areas = ops_.areas();
  const int16_t state = form_.BufState();
  if (state == kBufferNew) {
    // Asked before the root test so that the merge behind IsChanged runs even when the group is
    // written regardless.
    bool changed = AnyChanged(tables);
    bool root_first = !tables.empty() && (tables.front() == 2 || tables.front() == kRootTable);
    if (!root_first && !changed) return;
    for (int16_t t : tables) {
      areas.SetCurrentTable(t);
      // In a new return the root record is updated, not inserted, so its area needs a position
      // from an earlier insert or read.
      if (t == kRootTable) {
        WriteExistingRecord();
      } else {
        WriteNewRecord();
      }
    }
  } else if (state == kBufferExisting) {
    // One changed table is enough for the whole group to be written.
    if (!AnyChanged(tables)) return;
    for (int16_t t : tables) {
      areas.SetCurrentTable(t);
      WriteExistingRecord();
    }
  }
}

InsertNewRecord RecordWriter::GroupInsert() {
  // The callback keeps this, so the writer has to outlive it. WriteNewRecord works on the current
  // table, which is why that is set first.
  return [this](int16_t table) {
    ops_.areas().SetCurrentTable(table);
    WriteNewRecord();
  };
}

}  // namespace xfr::archive
