/*
 * Finishes a section transfer by marking and stamping the control record and settling the
 * declaration types of the root record. RecordDeclarationType only parks a type in the run flags
 * and ApplyDeclarationTypes writes it later, so recording has to come first. The two
 * control-record functions change the area of table 088 and leave its writing to the caller.
 */
#include "sections/return/declaration_type.h"

#include <string>

#include "environment/text.h"

namespace xfr::sections {
namespace {

constexpr int16_t kControlTable = 88;

std::string Digits(int value, int width) {
  return ZeroPad(value, width);
}

}  // namespace

void RecordDeclarationType(RunFlags& flags, const RecordContext& record, std::string_view key) {
  if (key == kIncomeTypeKey) {
    flags.PendingIncomeType = record.DeclarationKind;
  } else if (key == kIrapTypeKey) {
    flags.PendingIrapType = record.DeclarationKind;
  }
}

void MarkSectionFilled(records::TableAreas& areas) {
  records::ClsRs& control = areas.Buffer(kControlTable);
  control.SetCampoString(2374, 1, false, "X");
  control.SetCampoString(2376, 1, false, " ");
  control.SetCampoString(2378, 1, false, " ");
}

void StampTransferTime(records::TableAreas& areas, const ReturnClock& clock) {
  records::ClsRs& control = areas.Buffer(kControlTable);
  const platform::LocalTime day = clock();
  control.SetCampoString(kPosTransferDate, 8, true, Digits(day.day, 2) + Digits(day.month, 2) + Digits(day.year, 4));
  const platform::LocalTime time = clock();
  control.SetCampoString(kPosTransferTime, 6, true,
                         Digits(time.hour, 2) + Digits(time.minute, 2) + Digits(time.second, 2));
}

void ApplyDeclarationTypes(records::TableAreas& areas, SectionRecords& records, RunFlags& flags) {
  const int16_t previous = areas.current_table();
  areas.SetCurrentTable(kRootTable);
  // Emptied before the read, so that nothing left in the area by earlier work mixes with the
  // stored record.
  areas.ClearArea(kRootTable);
  records.ReadTableRecord(kRootTable);
  records::ClsRs& root = areas.Buffer(kRootTable);
  if (flags.PendingIncomeType != 0)
    root.SetCampoComboInteger(kFieldIncomeType, kPosIncomeType, flags.PendingIncomeType);
  if (flags.PendingIrapType != 0) root.SetCampoComboInteger(kFieldIrapType, kPosIrapType, flags.PendingIrapType);
  // Both types are read back after the pending ones went in, so a stored type counts too: stored
  // income type 1 with pending IRAP type 1 gives summary 2.
  const bool income = root.CampoComboInteger(kFieldIncomeType, kPosIncomeType) != 0;
  const bool irap = root.CampoComboInteger(kFieldIrapType, kPosIrapType) != 0;
  root.SetCampoInteger(kPosTypeSummary, static_cast<int16_t>(income && irap ? 2 : (irap ? 1 : 0)));
  if (areas.IsChanged(kRootTable)) records.WriteExistingRecord(kRootTable);
  areas.SetCurrentTable(previous);
  // Without the reset, the next call would write the same types again.
  flags.PendingIncomeType = 0;
  flags.PendingIrapType = 0;
}

}  // namespace xfr::sections
