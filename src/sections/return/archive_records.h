#pragma once
// SectionRecords over the archive: the keyed reads of the record operations, and the record write with
// its buffer group (the table list and buffer state it keeps in the form state).

#include "archive/record_operations.h"
#include "environment/run_context.h"
#include "archive/record_write.h"
#include "sections/return/section_records.h"

namespace xfr::sections {

class ArchiveSectionRecords : public SectionRecords {
 public:
  ArchiveSectionRecords(archive::RecordOperations& ops, archive::RecordWriter& writer, RunFlags& flags)
      : ops_(ops), writer_(writer), flags_(flags) {}

  int16_t ReadTableRecord(int16_t t) override;
  int16_t ReadTableRecordByPrefix(int16_t t) override;
  void LoadTableRecord(int16_t t) override;
  void WriteNewRecord(int16_t t) override;
  void WriteExistingRecord(int16_t t) override;
  void ClearBufferGroup() override { writer_.ClearBufferGroup(); }
  void AddToBufferGroup(const std::string& table) override { writer_.AddToBufferGroup(table); }
  void LoadBufferGroup() override { writer_.LoadBufferGroup(); }
  void WriteBufferGroup() override { writer_.WriteBufferGroup(); }
  int16_t BufferState() override { return writer_.BufferState(); }
  void SetBufferState(int16_t state) override { writer_.SetBufferState(state); }
  void SetNextMovementNumber(int16_t t) override;
  bool LockedNumbering() override { return writer_.LockedNumbering(); }
  void SetLockedNumbering(bool on) override { writer_.SetLockedNumbering(on); }
  bool ReadRowByKey(int16_t t, int16_t k, const std::string& key) override;

 private:
  archive::RecordOperations& ops_;
  archive::RecordWriter& writer_;
  RunFlags& flags_;
};

}  // namespace xfr::sections
