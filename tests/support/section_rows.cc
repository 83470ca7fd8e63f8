#include "support/section_rows.h"

#include "environment/text.h"
#include "support/records_fixture.h"
#include "support/section_fixture.h"

namespace xfr::testing {

records::FieldDef RowField(const LayoutRow& r) {
  switch (r.kind) {
    case RowKind::kText: return Field(r.mark, 1, r.length, 0, r.target);
    case RowKind::kNumericText: return Field(r.mark, 2, r.length, 0, r.target);
    case RowKind::kAmount:
    case RowKind::kGain:
    case RowKind::kLoss: return Field(r.mark, 28, 8, 0, r.target);
    case RowKind::kAmount3: return Field(r.mark, 28, 8, 3, r.target);
    case RowKind::kFlag: return Field(r.mark, 1, 1, 0, r.target);
    default: return Field(r.mark, 6, 2, 0, r.target);
  }
}

std::vector<records::FieldDef> RowFields(std::span<const LayoutRow> rows, int count,
                                         const std::vector<records::FieldDef>& extra) {
  std::vector<records::FieldDef> fields = extra;
  for (const LayoutRow& r : rows)
    if (r.mark != 0) fields.push_back(RowField(r));
  return FieldVector(count, fields);
}

std::string RowInput(const LayoutRow& r, int index) {
  switch (r.kind) {
    case RowKind::kText: return std::string(static_cast<size_t>(r.length), static_cast<char>('A' + index % 26));
    case RowKind::kNumericText: return ZeroPad((index + 1) * 7 % 100000, r.length);
    case RowKind::kAmount:
    case RowKind::kGain: {
      std::string digits = std::to_string((index + 1) * 100 + 7);
      return std::string(static_cast<size_t>(r.length) - digits.size(), ' ') + digits;
    }
    // Two decimals of three: a value that the 3-decimal comparison reads back unchanged.
    case RowKind::kAmount3: return std::to_string(index + 1) + ".25";
    case RowKind::kInteger: return std::to_string(100 + index % 900);
    case RowKind::kCodedInteger: return "07";
    case RowKind::kFlag: return "x";
    case RowKind::kIndicator:
    case RowKind::kSetOne:
    case RowKind::kLoss: return "";
  }
  return "";
}

std::string RowTarget(records::ClsRs& rs, const LayoutRow& r) {
  switch (r.kind) {
    case RowKind::kText:
    case RowKind::kNumericText: return rs.CampoString(r.target, r.length);
    case RowKind::kAmount:
    case RowKind::kGain:
    case RowKind::kLoss: return ZeroPad(static_cast<long>(rs.CampoDouble(r.target, 0, true)), 1);
    case RowKind::kAmount3: {
      std::string text = std::to_string(rs.CampoDouble(r.target, 3, true));
      text.erase(text.find_last_not_of('0') + 1);
      if (text.back() == '.') text.pop_back();
      return text;
    }
    case RowKind::kInteger:
    case RowKind::kCodedInteger:
    case RowKind::kIndicator:
    case RowKind::kSetOne: return std::to_string(rs.CampoInteger(r.target));
    case RowKind::kFlag: return rs.CampoString(r.target, 1);
  }
  return "";
}

std::string RowExpected(const LayoutRow& r, int index) {
  switch (r.kind) {
    case RowKind::kAmount:
    case RowKind::kGain: return std::to_string((index + 1) * 100 + 7);
    case RowKind::kLoss: return "0";
    case RowKind::kCodedInteger: return "7";
    case RowKind::kFlag: return "X";
    case RowKind::kIndicator:
    case RowKind::kSetOne: return "1";
    default: return RowInput(r, index);
  }
}

void PutAt(std::string& record, int position, const std::string& text) {
  record.replace(static_cast<size_t>(position / 2), text.size(), text);
}

void PutRows(std::string& record, std::span<const LayoutRow> rows, int first) {
  int index = first;
  for (const LayoutRow& r : rows) {
    const std::string text = RowInput(r, index++);
    if (!text.empty()) PutAt(record, r.source, text);
  }
}

}  // namespace xfr::testing
