#pragma once
// The section engine's services bound to the parts of a run: the return's records through the section
// records, the marks of imported fields with their snapshots, and the epilogue routines of the declaration
// types and stamps. The driver makes one per run and hands it to every business-section transfer.

#include <functional>

#include "environment/run_context.h"
#include "environment/text.h"
#include "records/table_areas.h"
#include "sections/business/marks.h"
#include "sections/business/section_services.h"
#include "sections/return/declaration_type.h"
#include "sections/return/section_records.h"

namespace xfr::sections {

class BusinessSectionServices : public SectionServices {
 public:
  BusinessSectionServices(records::TableAreas& areas, SectionRecords& records, Marks& marks, RunFlags& flags,
                          const RecordContext& record, ReturnClock clock)
      : areas_(areas), records_(records), marks_(marks), flags_(flags), record_(record), clock_(std::move(clock)) {}

  int16_t ReadTableRecord(int16_t t) override { return records_.ReadTableRecord(t); }
  int16_t ReadFirstRow(int16_t t) override { return records_.ReadTableRecordByPrefix(t); }
  void WriteNewRecord(int16_t t) override { records_.WriteNewRecord(t); }
  void WriteExistingRecord(int16_t t) override { records_.WriteExistingRecord(t); }
  void LoadBufferGroup(int16_t t, int16_t state) override {
    records_.ClearBufferGroup();
    records_.AddToBufferGroup(ZeroPad(t, 3));
    records_.SetBufferState(state);
    records_.LoadBufferGroup();
  }
  int16_t BufferState() override { return records_.BufferState(); }
  void SetBufferState(int16_t state) override { records_.SetBufferState(state); }
  void WriteBufferGroup() override { records_.WriteBufferGroup(); }
  void SetNextMovementNumber(int16_t t) override { records_.SetNextMovementNumber(t); }
  void WriteBufferGroupNumbered() override {
    const bool locked = records_.LockedNumbering();
    records_.SetLockedNumbering(true);
    records_.WriteBufferGroup();
    records_.SetLockedNumbering(locked);
  }
  void ReportNegativeAmount(const records::ClsRs& input, int field, double amount) override {
    if (negative_amount_) negative_amount_(input, field, amount);
  }
  bool ReadRowByKey(int16_t t, int16_t k, const std::string& key) override {
    return records_.ReadRowByKey(t, k, key);
  }
  void MarkField(records::ClsRs& rs, int field) override { marks_.MarkField(rs, field, false); }
  void TakeSnapshot(int16_t table) override { marks_.SetSnapshot(table, areas_.GetRecord(table)); }
  void DropSnapshots() override { marks_.DiscardSnapshots(); }
  void RecordDeclarationType(const std::string& key) override {
    sections::RecordDeclarationType(flags_, record_, key);
  }
  void MarkSectionFilled() override { sections::MarkSectionFilled(areas_); }
  void StampTransferTime() override { sections::StampTransferTime(areas_, clock_); }

  // Where the negative-amount lines go (the run's report); none until set.
  using NegativeAmountReport = std::function<void(const records::ClsRs& input, int field, double amount)>;
  void SetNegativeAmountReport(NegativeAmountReport report) { negative_amount_ = std::move(report); }

 private:
  records::TableAreas& areas_;
  SectionRecords& records_;
  Marks& marks_;
  RunFlags& flags_;
  const RecordContext& record_;
  ReturnClock clock_;
  NegativeAmountReport negative_amount_;
};

}  // namespace xfr::sections
