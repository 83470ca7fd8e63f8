/*
 * Turns layout rows into the parts of a section test: field definitions, input text, expected
 * values and expected marks. A row's index ties these together: the input made for an index is
 * compared with the value expected for that same index, so filling and checking must start from
 * the same first index and walk the rows in the same order. The checks read the archived records
 * and the fixture's log of calls and marks, which keeps growing until it is reset.
 */
#include "support/section_rows.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "environment/text.h"
#include "support/records_fixture.h"
#include "support/section_fixture.h"

namespace xfr::testing {

// A row's length is that of its input, so only the text kinds pass it on; the other kinds get a
// fixed size whatever the input's width.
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
    // Index 0 gives 7 and index 1 gives 14, padded with zeros to the row's length.
    case RowKind::kNumericText: return ZeroPad((index + 1) * 7 % 100000, r.length);
    case RowKind::kAmount:
    case RowKind::kGain: {
      std::string digits = std::to_string((index + 1) * 100 + 7);
      // Right-aligned: index 0 in a length of 8 gives five blanks and 107. The length must be no
      // less than the number of digits, or the unsigned subtraction wraps round.
      return std::string(static_cast<size_t>(r.length) - digits.size(), ' ') + digits;
    }
    // Two decimals of three: a value that the 3-decimal comparison reads back unchanged.
    case RowKind::kAmount3: return std::to_string(index + 1) + ".25";
    // Below length 3 the values run from 10 to 99, otherwise from 100 to 999, so there is no
    // leading zero to lose when the integer is read back.
    case RowKind::kInteger: return std::to_string(r.length < 3 ? 10 + index % 90 : 100 + index % 900);
    case RowKind::kCodedInteger: return ZeroPad(7, r.length);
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
      // std::to_string writes six decimals, so 1.250000 becomes 1.25, as RowInput wrote it. The
      // point stops the trimming: 10.000000 becomes "10." and then 10.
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

// A kind has its own case where the text read back differs from the input: an amount loses its
// leading blanks, a coded 07 reads as 7, and a flag put as x is expected as X.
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
  // The position is halved to index the string, so 20 lands on character 10. As many characters
  // are replaced as are written, which keeps the columns after them in place.
  record.replace(static_cast<size_t>(position / 2), text.size(), text);
}

void PutRows(std::string& record, std::span<const LayoutRow> rows, int first) {
  int index = first;
  for (const LayoutRow& r : rows) {
    // The index advances even for rows without input, in step with ExpectRowsTaken.
    const std::string text = RowInput(r, index++);
    if (!text.empty()) PutAt(record, r.source, text);
  }
}

std::vector<int> RowMarkOrder(std::span<const LayoutRow> rows, const std::vector<int>& later, int later_step) {
  std::vector<int> order;
  bool later_done = later.empty();
  for (const LayoutRow& r : rows) {
    // Tested before the row's own mark: with marks 4, 5, 6 at steps 1, 2, 3, later {9} and
    // later_step 3, the order is 4, 5, 9, 6.
    if (!later_done && r.step >= later_step) {
      order.insert(order.end(), later.begin(), later.end());
      later_done = true;
    }
    if (r.mark != 0 && !r.later) order.push_back(r.mark);
  }
  // No row reached later_step, so the later marks close the list.
  if (!later_done) order.insert(order.end(), later.begin(), later.end());
  return order;
}

void ExpectRowsTaken(SectionFixture& f, int16_t t, std::span<const LayoutRow> rows, int first,
                     const std::vector<int>& mark_order, std::map<int, std::string> extra) {
  SCOPED_TRACE("table " + ZeroPad(t, 3));
  records::ClsRs& rs = f.Archived(t);
  std::map<int, std::string> values = std::move(extra);
  int index = first;
  for (const LayoutRow& r : rows) {
    const std::string expected = RowExpected(r, index++);
    EXPECT_EQ(RowTarget(rs, r), expected) << "step " << r.step << " from " << r.source << " to " << r.target;
    if (r.mark != 0) values[r.mark] = r.kind == RowKind::kLoss ? "" : expected;  // a zero amount shows empty
  }
  std::vector<int> marked;
  for (const RecordedMark& m : f.sections.marks) {
    if (m.table != t) continue;
    marked.push_back(m.field);
    // For a field with neither a row nor an extra value, operator[] adds an empty string, so its
    // mark must be empty too.
    EXPECT_EQ(m.value, values[m.field]) << "mark " << m.field;
  }
  EXPECT_EQ(marked, mark_order);
}

std::vector<int> MarkedFields(const SectionFixture& f, int16_t t) {
  std::vector<int> out;
  for (const RecordedMark& m : f.sections.marks)
    if (m.table == t) out.push_back(m.field);
  return out;
}

int CountCalls(const SectionFixture& f, const std::string& call) {
  return static_cast<int>(std::count(f.sections.calls.begin(), f.sections.calls.end(), call));
}

void ClearAreas(SectionFixture& f, std::initializer_list<int16_t> tables) {
  for (int16_t t : tables) f.areas.ClearArea(t);
}

void ExpectMainRecordCreatedFor(SectionFixture& f, const LateTableCase& c) {
  SCOPED_TRACE("main record for table " + ZeroPad(c.late, 3));
  const std::string insert_main = "insert " + ZeroPad(c.main_table, 3);
  const std::string insert_late = "insert " + ZeroPad(c.late, 3);
  f.sections.Erase(c.main_table);
  for (int16_t t : c.later_tables) f.sections.Erase(t);
  f.sections.ResetLog();
  std::string input(static_cast<size_t>(c.input_length), ' ');
  // The index 1 must match the one given to RowExpected below.
  PutAt(input, c.row.source, RowInput(c.row, 1));
  ASSERT_TRUE(c.run(input));
  const std::vector<std::string>& calls = f.sections.calls;
  auto main_at = std::find(calls.begin(), calls.end(), insert_main);
  auto late_at = std::find(calls.begin(), calls.end(), insert_late);
  ASSERT_NE(main_at, calls.end());
  ASSERT_NE(late_at, calls.end());
  EXPECT_LT(main_at, late_at) << "the main record first";
  EXPECT_EQ(CountCalls(f, insert_main), 1);
  EXPECT_EQ(f.areas.Buffer(sections::kControlTable).CampoString(c.presence, 1), "X");
  std::vector<int> marks = MarkedFields(f, c.main_table);
  if (c.main_status) {
    EXPECT_EQ(f.Archived(c.main_table).CampoInteger(38), 2);
    EXPECT_EQ(std::count(marks.begin(), marks.end(), 7), 1);
    EXPECT_EQ(marks.back(), 7);
  } else {
    EXPECT_EQ(f.Archived(c.main_table).CampoInteger(38), 0) << "inserted as read, without the status";
    EXPECT_EQ(std::count(marks.begin(), marks.end(), 7), 0);
  }
  EXPECT_EQ(RowTarget(f.Archived(c.late), c.row), RowExpected(c.row, 1));
  ClearAreas(f, {c.main_table, c.late});

  // Now that the main record exists, the same data of the later table leave it alone.
  f.sections.ResetLog();
  // Only the later table is erased, so its record is inserted again while the main one is still
  // there.
  f.sections.Erase(c.late);
  ASSERT_TRUE(c.run(input));
  EXPECT_EQ(CountCalls(f, insert_main) + CountCalls(f, "update " + ZeroPad(c.main_table, 3)), 0);
  EXPECT_EQ(CountCalls(f, insert_late), 1);
  ClearAreas(f, {c.main_table, c.late});
}

}  // namespace xfr::testing
