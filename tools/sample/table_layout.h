#pragma once
// The layout of one input table as the generator needs it: the record length and, per field, where it
// lies and what kind of value it holds. Read from the field-layout source of a table
// (data/definitions/TCO/NNN.tsv: IP, NAME, TYPE, LEN, DEC, POS, DESCRIPTION, TAB-separated).

#include <string>
#include <vector>

#include "platform/status.h"

namespace xfr::sample {

enum class FieldKind {
  kText,    // text, blank padded
  kDigits,  // a number written as text (amounts, codes, dates of the input files)
  kFlag,    // one-character tick
  kDate,    // date text
  kFiller,  // unused characters
  kBinary,  // a binary number (not expected in input records; left blank)
};

struct LayoutField {
  int ip = 0;
  std::string name;
  FieldKind kind = FieldKind::kText;
  int length = 0;    // characters
  int decimals = 0;
  int position = 0;  // record-buffer units: two per character, from 0
  std::string description;
};

struct TableLayout {
  int table = 0;
  int record_length = 0;  // characters, without the line end
  std::vector<LayoutField> fields;
  // The field that starts at `position`, or nullptr.
  const LayoutField* FieldAt(int position) const;
};

// Parses the text of a field-layout source. Errors name the source and the line.
Status ParseTableLayout(const std::string& text, const std::string& source_name, int table, TableLayout* out);
// Reads `folder`/NNN.tsv for the table.
Status LoadTableLayout(const std::string& folder, int table, TableLayout* out);

}  // namespace xfr::sample
