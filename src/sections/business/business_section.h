#pragma once
// The business-section frame: the common shape of a section transfer. The section tables are cleared and
// read for the return, the main table's lock tick may stop the section, and then every table in turn gets
// its snapshot and force-data flag, its steps, and, when its area changed, its write and the section's
// bookkeeping in the control record; it ends stamped and cleared. A section is a value of
// `BusinessSection`; the frame is the same for all of them.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "environment/run_context.h"
#include "platform/clock.h"
#include "records/table_areas.h"
#include "sections/business/section_services.h"
#include "sections/business/section_steps.h"

namespace xfr::sections {

// Control-record positions the frame writes "X" into when a section table was written.
inline constexpr int kIncomeSectionFilled = 2030;
inline constexpr int kSomeSectionFilled = 2104;
// Control-record positions of the business-income stamp.
inline constexpr int kBusinessDatePosition = 2048;
inline constexpr int kBusinessTimePosition = 2064;

inline constexpr const char* kIncomeDeclarationType = "TIPODICH";

// An integer a table gets when its record is written, with the field that is marked for it.
struct StatusOnWrite {
  int position = 0;
  int16_t value = 0;
  int field = kNoMark;
};

// How a table's record reaches its area when its step begins (a start table is read at the start).
enum class TableLoad {
  kRecord,       // read at the start, or with the companion (below)
  kExistingRow,  // alone in the buffer group in state 2: the return's record, inserted empty when it has none
  // A new row for every input record: alone in the buffer group in state 1, numbered with the return's
  // next free movement number when the table's key has one, and inserted through the group (under locked
  // numbering) when it changed. Its parent is a start table or the companion, read before it.
  kNewRow,
  // The return's row that `lookup` finds; a new row as kNewRow when it has none, or when the companion is
  // new (nothing under it can be its own yet).
  kLookedUp,
  // The return's first row (the lowest movement number); when it has none, a new row numbered with its
  // next free movement number, inserted by the keyed write when it changed.
  kFirstRow,
};

// A row found among the return's rows of a table by another key of its file: the table's key without
// movement part (its parent's key and its table code) followed by the input text.
struct RowLookup {
  int16_t key = 0;  // key number; 0: no lookup
  int source = 0;   // input position and length of the text
  int length = 0;
};

struct SectionTable {
  int16_t table = 0;
  int force_data_tick = 0;  // position of the table's own "Forza dati" tick; 0: none, the flag stays off
  int16_t force_data_of = 0;  // the table whose area holds the tick, when it is not this one
  // The area stays for the next table's step (which reads its tick) and is cleared with that one's.
  bool keep_area = false;
  TableLoad load = TableLoad::kRecord;
  RowLookup lookup;         // kLookedUp
  bool keep_found = false;  // kLookedUp: a row already there is left as it is; nothing else, not even a stamp
  // A new row is inserted under locked numbering; without, it goes in under the number it was given and
  // an insert the archive refuses stops the record (see RunBusinessSection).
  bool locked_numbering = true;
  int16_t steps_into = 0;  // the table whose area the steps write, when it is not this one
  // False: the table is only held for the force-data merge while its steps run; it is neither asked
  // whether it changed nor written, and no transfer time is stamped.
  bool written = true;
  bool stamp_transfer_time = true;  // after the write (or none) of a written table
  int presence = 0;         // control-record position of the section's presence ("X")
  bool income = true;       // also sets the control record's 2030
  std::string declaration_type = kIncomeDeclarationType;
  bool stamp_business_income = false;
  std::optional<StatusOnWrite> status;  // set on this table when it is written
  std::vector<Step> on_insert;          // run on a new record of this table just before it is inserted
  // A table read when its step begins (not at the start): the main table is read again with it, and
  // when the return still has no main record and this table is written, the main record is inserted
  // first, given `companion_status` when there is one. A new row (kNewRow) is not read: its companion is
  // the start table it hangs from, read at the start, and inserted first in the same way.
  int16_t companion = 0;
  std::optional<StatusOnWrite> companion_status;
  // The companion found by this lookup instead of by key 1 (a new row numbered like kNewRow when the
  // return has none), and the steps a new companion gets just before it is inserted.
  RowLookup companion_lookup;
  std::vector<Step> companion_steps;
  std::vector<StepGroup> groups;
};

// A table read when its step begins: the section's main table is read again with it and, when the return
// still has no main record, inserted with `main_status` before this table's first record.
SectionTable LateTable(int16_t table, int force_data_tick, int presence, int16_t main_table,
                       StatusOnWrite main_status);

struct BusinessSection {
  std::string name;         // the transfer's name ("QUADROE")
  int16_t input_table = 0;  // the input record's table (802)
  int16_t main_table = 0;
  int lock_tick = 0;        // the main table's position of the "section locked" tick; 0: no lock
  int16_t locked_code = 0;  // the section report code when it is locked
  bool stamp_when_locked = false;  // a locked section still stamps the transfer time
  std::vector<int16_t> start_tables;  // cleared and read at the start, in this order
  std::vector<SectionTable> tables;   // handled in this order
};

// What a section transfer works with; the driver makes one per input record.
struct SectionContext {
  SectionContext(records::TableAreas& a, RunFlags& f, SectionServices& s,
                 std::function<platform::LocalTime()> c = platform::Now, std::string o = "")
      : areas(a), flags(f), services(s), clock(std::move(c)), option(std::move(o)) {}

  records::TableAreas& areas;
  RunFlags& flags;
  SectionServices& services;
  std::function<platform::LocalTime()> clock;
  std::string option;  // the transfer's option (RF: the command line's RF option)
};

// Runs the section for the return whose record is in the input table's area and whose control record is
// in table 88's area. Gives false when the section was locked: the section report code is set and nothing
// is read into, written or marked beyond the start reads; every area used ends cleared in either case.
// A new row the archive refuses raises the run flag RowRefused and ends the table's step unwritten: the
// record's data did not arrive.
bool RunBusinessSection(const BusinessSection& section, SectionContext& context);

// Writes today's date "DDMMYYYY" at control-record position 2048 and the time "HHMMSS" at 2064, both as
// numeric text; the clock is read once for each.
void StampBusinessIncome(SectionContext& context);

}  // namespace xfr::sections
