#pragma once
// Test support for the section transfers: the rows of a section written out from its layout (input
// position and length, target position, kind, marked field), the input text each row gets, and what its
// target then holds. The tests build their records and definitions from these rows, never from the
// section's own tables.

#include <functional>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "records/definition_set.h"
#include "records/record_buffer.h"
#include "support/section_fixture.h"

namespace xfr::testing {

enum class RowKind {
  kText,
  kNumericText,
  kAmount,
  kAmount3,       // an amount with three decimals
  kInteger,
  kCodedInteger,  // a 2-digit code into a coded integer
  kFlag,
  kIndicator,     // 1 when the amount of the same input is not 0 (the input is put by that amount's row)
  kSetOne,        // the integer 1 beside an amount taken only when it is not 0 (no input of its own)
  kGain,          // the positive result (the input is put here)
  kLoss,          // the loss of the same input (0 for the positive result of its gain row)
};

struct LayoutRow {
  int step;
  int source, length;
  int target;
  RowKind kind;
  int mark;            // the field at the target (0: not marked)
  bool later = false;  // marked after later rows, not right after its write
};

// The field of a marked row (or of one marked later) in the definitions of a test.
records::FieldDef RowField(const LayoutRow& r);
// A field vector of `count` fields: those of the marked rows and the extra ones under their numbers.
std::vector<records::FieldDef> RowFields(std::span<const LayoutRow> rows, int count,
                                         const std::vector<records::FieldDef>& extra = {});

// The input text of a row (`index` makes the values of different rows differ), the text its target
// holds, read back, and the text it should hold.
std::string RowInput(const LayoutRow& r, int index);
std::string RowTarget(records::ClsRs& rs, const LayoutRow& r);
std::string RowExpected(const LayoutRow& r, int index);
// Puts every row's input into the record (a blank record of the input table), indexes from `first`.
void PutRows(std::string& record, std::span<const LayoutRow> rows, int first);
// Puts text at a record-buffer position.
void PutAt(std::string& record, int position, const std::string& text);

// The marks of a table's rows in order: each right after its write, and those marked later (`later`,
// in the given order) before the first row of `later_step`.
std::vector<int> RowMarkOrder(std::span<const LayoutRow> rows, const std::vector<int>& later, int later_step);
// Expects the stored record of table t to hold every row's value (inputs as PutRows with `first` gave
// them), the table's marks to be `mark_order`, and each mark to hold its field's value (`extra` gives
// the values of fields written by no row).
void ExpectRowsTaken(SectionFixture& f, int16_t t, std::span<const LayoutRow> rows, int first,
                     const std::vector<int>& mark_order, std::map<int, std::string> extra = {});

// The fields marked so far in table t, in order, and how many times the log holds a call.
std::vector<int> MarkedFields(const SectionFixture& f, int16_t t);
int CountCalls(const SectionFixture& f, const std::string& call);
// Clears the areas of the tables.
void ClearAreas(SectionFixture& f, std::initializer_list<int16_t> tables);

// A section whose later tables bring its main record: for a return with neither, an input that holds
// only `row` (of table `late`) makes `run` insert the main record once, before the later table's, with
// status 2 in field 7 at position 38 marked last (or, without `main_status`, field 7 left at 0 and not
// marked) and the presence ticked in the control record; a second run with the main record in the
// archive neither inserts nor updates it.
struct LateTableCase {
  int16_t main_table;
  std::vector<int16_t> later_tables;  // all of the section's, none of them in the archive at the start
  int16_t late;
  LayoutRow row;
  int input_length;
  int presence;
  std::function<bool(const std::string& input)> run;
  bool main_status = true;
};
void ExpectMainRecordCreatedFor(SectionFixture& f, const LateTableCase& c);

}  // namespace xfr::testing
