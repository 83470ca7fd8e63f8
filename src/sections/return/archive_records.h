#pragma once
// SectionRecords over the archive: the keyed reads of the record operations, the record write and the
// buffer group of the form state (its table list and buffer state).

#include "archive/record_operations.h"
#include "environment/run_context.h"
#include "archive/record_write.h"
#include "components/form_state/form_state.h"
#include "sections/return/section_records.h"

namespace xfr::sections {

class ArchiveSectionRecords : public SectionRecords {
 public:
  ArchiveSectionRecords(archive::RecordOperations& ops, archive::RecordWriter& writer, ClsFrm& form,
                        RunFlags& flags)
      : ops_(ops), writer_(writer), form_(form), flags_(flags) {}

  int16_t ReadTableRecord(int16_t t) override;
  int16_t ReadTableRecordByPrefix(int16_t t) override;
  void LoadTableRecord(int16_t t) override;
  void WriteNewRecord(int16_t t) override;
  void WriteExistingRecord(int16_t t) override;
  void ClearBufferGroup() override { form_.ClearColTabDb(); }
  void AddToBufferGroup(const std::string& table) override { form_.AddColTabDb(table); }
  void LoadBufferGroup() override;
  void WriteBufferGroup() override { writer_.WriteBufferGroup(); }
  int16_t BufferState() override { return form_.BufState(); }
  void SetBufferState(int16_t state) override { form_.SetBufState(state); }
  void SetNextMovementNumber(int16_t t) override;
  bool LockedNumbering() override { return form_.WriteLockPrg(); }
  void SetLockedNumbering(bool on) override { form_.SetWriteLockPrg(on); }
  bool ReadRowByKey(int16_t t, int16_t k, const std::string& key) override;

 private:
  archive::RecordOperations& ops_;
  archive::RecordWriter& writer_;
  ClsFrm& form_;
  RunFlags& flags_;
};

}  // namespace xfr::sections
