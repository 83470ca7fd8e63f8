#pragma once
// The common ending of every section transfer: the section-filled group and the transfer time in the
// return's control record (table 088), and the declaration types that the return's root record (table 001)
// carries for its income part ("TIPODICH") and its IRAP part ("TIPODICH_IRAP").

#include <cstdint>
#include <functional>
#include <string_view>

#include "environment/run_context.h"
#include "platform/clock.h"
#include "records/table_areas.h"
#include "sections/return/section_records.h"

namespace xfr::sections {

// The clock the stamps read (platform::Now in a run; tests give a fixed one).
using ReturnClock = std::function<platform::LocalTime()>;

inline constexpr const char* kIncomeTypeKey = "TIPODICH";
inline constexpr const char* kIrapTypeKey = "TIPODICH_IRAP";

// Control-record positions of the epilogue.
inline constexpr int kPosTransferDate = 572;    // 8, numeric, ddmmyyyy
inline constexpr int kPosTransferTime = 588;    // 6, numeric, hhnnss
inline constexpr int kPosIncomeFilled = 2030;   // an income section was filled by a transfer
inline constexpr int kPosSectionFilled = 2104;  // some section was filled by a transfer
// Root-table fields of the declaration types.
inline constexpr int kFieldIncomeType = 17, kPosIncomeType = 222;
inline constexpr int kFieldIrapType = 18, kPosIrapType = 226;
inline constexpr int kPosTypeSummary = 248;

// "TIPODICH" makes the current declaration type the pending income type, "TIPODICH_IRAP" the pending IRAP
// type; any other key (compared exactly) does nothing.
void RecordDeclarationType(RunFlags& flags, const RecordContext& record, std::string_view key);

// The three-choice group 2374, 2376, 2378 of the control record becomes "X", blank, blank.
void MarkSectionFilled(records::TableAreas& areas);

// Today's date (ddmmyyyy) into control-record position 572 and the time (hhnnss) into 588; the clock is
// read once for each.
void StampTransferTime(records::TableAreas& areas, const ReturnClock& clock);

// After a section of an existing return: reads the root record, writes the pending types that are not 0
// into coded fields 17 (222) and 18 (226), recomputes position 248 (2 both types, 1 an IRAP type only,
// else 0), updates the record when it changed, and resets both pending types to 0. The current table is
// restored.
void ApplyDeclarationTypes(records::TableAreas& areas, SectionRecords& records, RunFlags& flags);

}  // namespace xfr::sections
