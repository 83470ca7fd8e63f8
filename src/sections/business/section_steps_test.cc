/*
 * Checks the step kinds and the group conditions on a fixture with small target and input tables.
 * The first test runs one step per row through RunStep and compares its result, the stored field
 * and the log of marks. The other two call conditions directly on a SectionState, without
 * RunGroups. The fixture's buffers and flags are shared by the rows of a test, so each row loads
 * its own input and builds a new state before it asks anything.
 */
#include "sections/business/section_steps.h"

#include <gtest/gtest.h>

#include <functional>

#include "records/record_buffer.h"
#include "support/section_fixture.h"

namespace xfr::sections {
namespace {

constexpr int16_t kTarget = 15;
constexpr int16_t kInput = 802;
constexpr int kAt = 10;  // target position of every case

// Reads the stored characters straight from the record, so that blanks and leading zeros show as
// they were written. Positions count two units per character, so kAt / 2 turns position 10 into
// character offset 5.
std::string Raw(records::ClsRs& rs, int length) {
  return std::string(rs.Record().substr(kAt / 2, length));
}

// One row of the table of kinds. The same position holds characters, an integer or a double
// according to the step, so each row brings its own `read`; `before` may be empty, and then the
// new record is used as it is.
struct KindCase {
  const char* name;
  std::string input;  // at input position 0
  Step step;
  // Matters to the day-count rows only, as no other kind asks the state whether the record is new.
  bool is_new;
  std::function<void(records::ClsRs&)> before;  // the archive's value, when it matters
  std::function<std::string(records::ClsRs&)> read;
  std::string expected;
  // Whether one mark is expected in the log; together with the step's own mark it also gives the
  // result expected of RunStep.
  bool marked;
};

// The target table defines field 1 at kAt, which is the number the marking rows use.
TEST(SectionSteps, EveryKindConvertsAsItsLayoutSays) {
  testing::SectionFixture f(testing::SectionSet740({testing::SectionTableDef(
                                kTarget, 40, testing::FieldVector(1, {testing::Field(1, 1, 8, 0, kAt)}))}),
                            testing::SectionSetTco({{kInput, 40}}));
  auto integer = [](records::ClsRs& rs) { return std::to_string(rs.CampoInteger(kAt)); };
  // std::to_string prints six decimals, which is why the rows expect "1234.000000".
  auto amount0 = [](records::ClsRs& rs) { return std::to_string(rs.CampoDouble(kAt, 0, true)); };
  // Reads with the same decimals as the step wrote. The row expects 12.5678 back whole, so 3
  // decimals must not round the stored value to 12.568.
  auto amount3 = [](records::ClsRs& rs) { return std::to_string(rs.CampoDouble(kAt, 3, true)); };
  // An earlier value that tells writing from keeping: the blank indicator must turn the 7 into 0,
  // while a day count in mode 2 must leave it.
  auto seven = [](records::ClsRs& rs) { rs.SetCampoInteger(kAt, 7); };
  // Makes a reader for n characters. The inner lambda copies n, because it is called long after
  // this call has ended.
  auto text = [](int n) { return [n](records::ClsRs& rs) { return Raw(rs, n); }; };
  // The day-count rows put the mode in the first character and the count in the next three: "A120"
  // has an unreadable mode, which reads as 0, so 120 is stored. In "2120" the same count is
  // ignored and the 7 stays.
  const KindCase cases[] = {
      {"text as read, upper-cased", "ab c", Text(0, 4, kAt, 1), true, {}, text(4), "AB C", true},
      {"numeric text", "00123", NumericText(0, 5, kAt, 1), true, {}, text(5), "00123", true},
      {"numeric text of zero is blank", "00000", NumericText(0, 5, kAt, 1), true, {}, text(5), "     ", true},
      {"amount", "  1234    ", Amount(0, 10, kAt, 1), true, {}, amount0, "1234.000000", true},
      {"negative amount", "-1500", Amount(0, 5, kAt, 1), true, {}, amount0, "-1500.000000", true},
      {"amount with 3 decimals", "12.5678", Amount(0, 7, kAt, 1, 3), true, {}, amount3, "12.567800", true},
      {"unreadable amount is 0", "ABC", Amount(0, 3, kAt, kNoMark), true, {}, amount0, "0.000000", false},
      {"integer rounds halves to even", "2.5", Integer(0, 3, kAt, 1), true, {}, integer, "2", true},
      {"integer rounds halves to even up", "3.5", Integer(0, 3, kAt, 1), true, {}, integer, "4", true},
      {"integer code", "123", Integer(0, 3, kAt, 1), true, {}, integer, "123", true},
      {"coded integer", "07", CodedInteger(0, 2, kAt, 12, kNoMark), true, {}, integer, "7", false},
      {"coded text", "2", CodedText(0, 1, kAt, 12, kNoMark), true, {}, text(1), "2", false},
      {"zero-padded", " 5 ", ZeroPadded(0, 3, kAt, 1), true, {}, text(3), "005", true},
      {"zero-padded without blanks inside", "1 2", ZeroPadded(0, 3, kAt, 1), true, {}, text(3), "012", true},
      {"zero-padded full", "123", ZeroPadded(0, 3, kAt, 1), true, {}, text(3), "123", true},
      {"zero-padded of nothing is empty", "   ", ZeroPadded(0, 3, kAt, 1), true, {}, text(3), "   ", true},
      {"flag x", "x", Flag(0, kAt, 1), true, {}, text(1), "X", true},
      {"flag of another letter is blank", "Y", Flag(0, kAt, 1), true, {}, text(1), " ", true},
      {"day count mode 0 takes the count", "0120", DayCount(0, 2, kAt, 365, 1), false, seven, integer, "120", true},
      {"day count unreadable mode is 0", "A120", DayCount(0, 2, kAt, 365, 1), false, seven, integer, "120", true},
      {"day count mode 1 on a new record", "1120", DayCount(0, 2, kAt, 366, 1), true, seven, integer, "366", true},
      {"day count mode 1 keeps an existing", "1120", DayCount(0, 2, kAt, 365, 1), false, seven, integer, "7", false},
      {"day count mode 2 keeps", "2120", DayCount(0, 2, kAt, 365, 1), true, seven, integer, "7", false},
      {"set integer", "", SetInteger(kAt, 2, 1), false, {}, integer, "2", true},
      {"set coded integer", "", SetCodedInteger(kAt, 12, 0, kNoMark), false, seven, integer, "0", false},
      {"indicator of an amount", "15", Indicator(0, 2, kAt, kNoMark), true, {}, integer, "1", false},
      {"indicator of zero is written 0", "  ", Indicator(0, 2, kAt, kNoMark), true, seven, integer, "0", false},
      {"gain of a profit", "1500", Gain(0, 5, kAt, 1), true, {}, amount0, "1500.000000", true},
      {"gain of a loss", "-1500", Gain(0, 5, kAt, 1), true, seven, amount0, "0.000000", true},
      {"loss of a loss", "-1500", Loss(0, 5, kAt, 1), true, {}, amount0, "1500.000000", true},
      {"loss of a profit", "1500", Loss(0, 5, kAt, 1), true, {}, amount0, "0.000000", true},
      {"mark only", "", Mark(1), true, seven, integer, "7", true},
  };
  for (const KindCase& c : cases) {
    SCOPED_TRACE(c.name);
    f.LoadInput(kInput, c.input);
    f.areas.SetCurrentTable(kTarget);
    // Each row starts on a new record, so nothing written by the row before can satisfy it. The
    // row's earlier value has to be put in after this call.
    f.areas.NewRecord(kTarget);
    if (c.before) c.before(f.areas.Buffer(kTarget));
    // Marks are counted per row, so the log is emptied after the setup and before the step runs.
    f.sections.ResetLog();
    SectionState state(f.areas, f.flags, kInput);
    state.SetTable(kTarget);
    state.SetNew(kTarget, c.is_new);
    // A step without a mark must still give true, though nothing is logged. A step that names a
    // mark must give true exactly when the mark was made, which leaves false for the day counts
    // that keep their value.
    EXPECT_EQ(RunStep(c.step, state, f.sections), c.marked || c.step.mark == kNoMark);
    EXPECT_EQ(c.read(f.areas.Buffer(kTarget)), c.expected);
    // An ASSERT, because marks[0] is read next and must exist; a wrong count therefore ends the
    // test and the remaining rows do not run.
    ASSERT_EQ(f.sections.marks.size(), c.marked ? 1u : 0u);
    if (c.marked) {
      EXPECT_EQ(f.sections.marks[0].table, kTarget);
    }
  }
  // No row may leave a message, the unreadable amount and the coded fields included.
  EXPECT_EQ(f.Messages(), "");
}

// Rows set the newness of the record and flags A and B explicitly, so none of these carries over
// from the row before.
TEST(SectionSteps, GroupsRunOnlyWhenTheirConditionHolds) {
  testing::SectionFixture f(testing::SectionSet740({testing::SectionTableDef(kTarget, 40)}),
                            testing::SectionSetTco({{kInput, 40}}));
  // Input positions: tick 0 (character 1), code 2 (characters 2-7), number 28 (character 15).
  struct Case {
    const char* name;
    std::string input;
    bool is_new;
    bool flag_a, flag_b;
    Condition when;
    bool expected;
  } cases[] = {
      {"tick x", "x", false, false, false, TickOrNew(0), true},
      {"no tick, existing", " ", false, false, false, TickOrNew(0), false},
      {"no tick, new", " ", true, false, false, TickOrNew(0), true},
      {"tick with code", "X ABC123", false, false, false, CodeTickOrNew(0, 2, 6), true},
      {"tick without code", "X       ", false, false, false, CodeTickOrNew(0, 2, 6), false},
      {"no code, new", "        ", true, false, false, CodeTickOrNew(0, 2, 6), true},
      {"number in list", "              2", false, false, false, InputNumberIn(28, 1, {1, 2}), true},
      {"number not in list", "              3", false, false, false, InputNumberIn(28, 1, {1, 2}), false},
      {"non-zero", "              3", false, false, false, InputNonZero(28, 1), true},
      {"zero", "               ", false, false, false, InputNonZero(28, 1), false},
      {"flag A off", "", false, false, false, FlagAOff(), true},
      {"flag A on", "", false, true, false, FlagAOff(), false},
      {"flag A with B", "", false, true, true, FlagAOffOrFlagB(), true},
      {"flag A without B", "", false, true, false, FlagAOffOrFlagB(), false},
      {"all of two", "x", false, false, false, All({TickOrNew(0), FlagAOff()}), true},
      {"one of two fails", "x", false, true, false, All({TickOrNew(0), FlagAOff()}), false},
      {"only new", "", true, false, false, OnlyNew(), true},
      {"tick or new of the main table", " ", false, false, false, TickOrNewOf(0, 44), true},
      {"not of a failing one", " ", false, false, false, Not(TickOrNew(0)), true},
      {"not of a holding one", "x", false, false, false, Not(TickOrNew(0)), false},
      {"tick", "x", true, false, false, InputTicked(0), true},
      {"no tick, new", " ", true, false, false, InputTicked(0), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Position 28 is character offset 14, hence the 14 blanks before the digit in the number rows.
    // In "X ABC123" the tick is "X" and the six code characters from position 2 are " ABC12",
    // which is not blank.
    f.LoadInput(kInput, c.input);
    f.flags.FlagA = c.flag_a;
    f.flags.FlagB = c.flag_b;
    SectionState state(f.areas, f.flags, kInput);
    state.SetTable(kTarget);
    state.SetNew(kTarget, c.is_new);
    // Table 44 is new in every row while the target follows the row. TickOrNewOf(0, 44) can hold
    // without a tick only because of this, and TickOrNew(0) must stay false for an existing target
    // all the same.
    state.SetNew(44, true);
    // A condition is called like a function; its name is printed on failure, since a row may
    // combine several.
    EXPECT_EQ(c.when(state), c.expected) << c.when.name;
  }
  // The transfer's option, compared exactly.
  EXPECT_TRUE(OptionIs("1")(SectionState(f.areas, f.flags, kInput, "1")));
  // The option is not trimmed before it is compared, so " 1" is not taken for "1".
  EXPECT_FALSE(OptionIs("1")(SectionState(f.areas, f.flags, kInput, " 1")));
  EXPECT_FALSE(OptionIs("1")(SectionState(f.areas, f.flags, kInput, "")));
  // Flag C, and an integer of the table being filled.
  SectionState filled(f.areas, f.flags, kInput);
  // This one state is asked before and after the changes below, so the conditions must read flag C
  // and the buffer at the moment of the call and not keep earlier values.
  filled.SetTable(kTarget);
  f.areas.SetCurrentTable(kTarget);
  f.areas.NewRecord(kTarget);
  f.flags.FlagC = false;
  EXPECT_FALSE(FlagCOn()(filled));
  // The new record does not hold 2 at position 10, so "not 2" holds; writing the 2 below turns the
  // answer round.
  EXPECT_TRUE(TargetIntegerNot(10, 2)(filled));
  f.flags.FlagC = true;
  f.areas.Buffer(kTarget).SetCampoInteger(10, 2);
  EXPECT_TRUE(FlagCOn()(filled));
  EXPECT_FALSE(TargetIntegerNot(10, 2)(filled));
  // The control-record character: null when blank or never written.
  SectionState state(f.areas, f.flags, kInput);
  // Has to be asked before the write below, while the character has not yet been written in this
  // test.
  EXPECT_TRUE(ControlNull(5824)(state));
  f.areas.Buffer(kControlTable).SetCampoString(5824, 1, false, "1");
  EXPECT_FALSE(ControlNull(5824)(state));
}

// The field-range test reads each input field by its type: a number must not be 0, a numeric text must
// write a number other than 0, any other text must not be blank.
TEST(SectionSteps, FieldRangeTestReadsEachFieldByItsType) {
  records::DefinitionSet tco = testing::SectionSetTco({{kInput, 40}});
  // Positions follow from the widths at two units per character: 2 characters of text put the
  // digits at 4, 4 digits put the integer at 12, its 2 bytes put the amount at 16, and 8 bytes
  // more put the last field at 32.
  tco.tables[0].fields = {testing::Field(1, 1, 2, 0, 0),    // text
                          testing::Field(2, 2, 4, 0, 4),    // digits
                          testing::Field(3, 6, 2, 0, 12),   // integer
                          testing::Field(4, 28, 8, 0, 16),  // amount
                          testing::Field(5, 1, 1, 0, 32)};  // outside the range tested
  testing::SectionFixture f(testing::SectionSet740({testing::SectionTableDef(kTarget, 40)}), tco);
  // The lengths are given because the bytes contain zeros, where a plain C string would end. The
  // bytes 01 00 are the integer 1, low byte first.
  const std::string zero_int(2, '\0'), one_int("\x01\0", 2);
  // A half shows that the amount is compared with 0 as a double: cut to an integer first, it would
  // count as empty.
  const double half = 0.5;
  const std::string zero_amount(8, '\0'), half_amount(reinterpret_cast<const char*>(&half), 8);
  // Joins the pieces in field order without padding, so each must have exactly its field's width,
  // or the fields after it would shift.
  auto record = [&](const std::string& text, const std::string& digits, const std::string& integer,
                    const std::string& amount,
                    const std::string& outside) { return text + digits + integer + amount + outside; };
  // A row that expects true puts data in a single field, so a failure points at the type that was
  // read wrongly. "00" counts as data in the text field, while "0000" in the digits does not.
  const struct {
    const char* name;
    std::string input;
    bool expected;
  } cases[] = {
      {"all empty", record("  ", "    ", zero_int, zero_amount, " "), false},
      {"zeros in the digits", record("  ", "0000", zero_int, zero_amount, " "), false},
      {"only the field outside", record("  ", "0000", zero_int, zero_amount, "X"), false},
      {"a text", record(" A", "0000", zero_int, zero_amount, " "), true},
      {"a text of zeros", record("00", "0000", zero_int, zero_amount, " "), true},
      {"a number in the digits", record("  ", "0010", zero_int, zero_amount, " "), true},
      {"an integer", record("  ", "    ", one_int, zero_amount, " "), true},
      {"an amount", record("  ", "    ", zero_int, half_amount, " "), true},
  };
  for (const auto& c : cases) {
    f.LoadInput(kInput, c.input);
    SectionState state(f.areas, f.flags, kInput);
    // The two ranges include both ends and cover fields 1 to 4, so an "X" in field 5 changes
    // nothing. One field with data is enough.
    EXPECT_EQ(InputFieldsHoldData({{1, 2}, {3, 4}})(state), c.expected) << c.name;
  }
  EXPECT_EQ(f.Messages(), "");
}

}  // namespace
}  // namespace xfr::sections
