#pragma once
// Test support for the section transfers: the rows of a section written out from its layout (input
// position and length, target position, kind, marked field), the input text each row gets, and what its
// target then holds. The tests build their records and definitions from these rows, never from the
// section's own tables.

#include <span>
#include <string>
#include <vector>

#include "records/definition_set.h"
#include "records/record_buffer.h"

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

}  // namespace xfr::testing
