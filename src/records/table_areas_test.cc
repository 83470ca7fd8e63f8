/*
 * Exercises the per-table record areas: how they are created and released, how a record is loaded,
 * sliced and cleared, and how fields are read and written by number. Tests built on AreasTest work
 * on its areas_ and look up reported messages by number through f_, where Count gives how often
 * and Last the arguments. Tests about lifetime or separation build their own RecordsFixture and
 * follow the order the code needs: WriteBoth, then LoadBoth into the definitions, then
 * CreateAreas. Table 35 serves for field access because its 12 fields cover the stored types,
 * while 801 and 802 stand for text tables.
 */
#include "records/table_areas.h"

#include <gtest/gtest.h>

#include "records/binary_fields.h"
#include "records/record_model.h"
#include "support/records_fixture.h"

namespace xfr::records {
namespace {

using testing::FatalExit;
using testing::RecordsFixture;

using AreasTest = testing::LoadedRecordsTest;

TEST_F(AreasTest, CreatesTheAreasOfTheRegistry) {
  EXPECT_EQ(kAreaTables.size(), 63u);
  for (int16_t t : kAreaTables) {
    ASSERT_TRUE(areas_.HasArea(t)) << t;
    EXPECT_EQ(areas_.Buffer(t).NumTabella(), t);
    EXPECT_EQ(areas_.Buffer(t).NumBuffer(), 1);
  }
  EXPECT_EQ(areas_.Buffer(35).RecordLength(), 60);
  EXPECT_EQ(areas_.Buffer(35).Numcampi(), 12);
  EXPECT_EQ(areas_.Buffer(35).Record(), std::string(60, '\0'));
  // Asking about a table without an area is a plain question: neither HasArea nor FindBuffer
  // raises the range message 90042, as the last check confirms. FindBuffer takes the number as
  // three digits, so "035" is found and "35" is not.
  EXPECT_FALSE(areas_.HasArea(2));
  EXPECT_FALSE(areas_.HasArea(806));
  EXPECT_EQ(areas_.FindBuffer("035"), &areas_.Buffer(35));
  EXPECT_EQ(areas_.FindBuffer("35"), nullptr);
  EXPECT_EQ(areas_.FindBuffer("002"), nullptr);
  EXPECT_EQ(f_.Count(90042), 0);
}

TEST_F(AreasTest, ATableWithoutAreaIsAFatalProgrammingError) {
  // Unlike HasArea, Buffer has no answer for a missing area and ends the run. The logged text
  // shows the number padded to three digits.
  EXPECT_THROW(areas_.Buffer(2), FatalExit);
  EXPECT_NE(f_.t.Log().find("Area della tabella 002 non presente"), std::string::npos);
}

TEST_F(AreasTest, ReleaseAreasIsAFatalShutdownStep) {
  std::vector<std::string> names = f_.t.env->shutdown_steps().Names();
  EXPECT_NE(std::find(names.begin(), names.end(), "ReleaseAreas"), names.end());
  // The shutdown runs its registered steps before it throws, so the areas are already gone when
  // the exception arrives here.
  EXPECT_THROW(f_.t.env->FatalShutdown(), FatalExit);
  EXPECT_FALSE(areas_.created());
  EXPECT_FALSE(areas_.HasArea(35));
}

TEST(AreasLifetime, ReleasedAreasLeaveNoStepBehind) {
  RecordsFixture f;
  f.WriteBoth();
  TableDefinitions defs(*f.t.env);
  f.LoadBoth(defs);
  {
    // The inner block destroys the areas before the shutdown below. A step left registered would
    // then call into an object that no longer exists.
    TableAreas areas(*f.t.env, defs);
    areas.CreateAreas();
    areas.ReleaseAreas();
  }
  EXPECT_TRUE(f.t.env->shutdown_steps().Names().empty());
  EXPECT_THROW(f.t.env->FatalShutdown(), FatalExit);  // nothing left that refers to the areas
}

TEST_F(AreasTest, TextOptionsOnlySwitchOn) {
  areas_.SetTextOptions(true, false);
  EXPECT_TRUE(areas_.Buffer(801).UcaseString());
  EXPECT_FALSE(areas_.Buffer(801).NoWriteZero());
  // False means "leave as it is": the upper-case option switched on by the first call survives
  // this one. Both options reach the buffers of ordinary and text tables alike.
  areas_.SetTextOptions(false, true);
  EXPECT_TRUE(areas_.Buffer(1).UcaseString());
  EXPECT_TRUE(areas_.Buffer(1).NoWriteZero());
}

TEST_F(AreasTest, TripleClearForgetsRecordPositionAndChange) {
  areas_.LoadRecord(35, std::string(60, 'A'));
  areas_.SetPosition(35, "\x01\x00\x00\x00");
  areas_.MarkChanged(35);
  EXPECT_TRUE(areas_.HasPosition(35));
  EXPECT_TRUE(areas_.IsChanged(35));
  areas_.ClearArea(35);
  EXPECT_FALSE(areas_.HasPosition(35));
  EXPECT_FALSE(areas_.IsChanged(35));
  // A cleared area holds an empty record, not 60 NULs as it does after creation.
  EXPECT_EQ(areas_.GetRecord(35), "");
  EXPECT_EQ(areas_.GetLenBuffer(35), 0);
}

TEST_F(AreasTest, LoadRecordChecksTheLengthOfOrdinaryTables) {
  // One character short of the 60 expected: the message is raised, yet the record is kept as
  // given.
  areas_.LoadRecord(35, std::string(59, 'A'));
  EXPECT_EQ(f_.Last(90004), "35|");
  EXPECT_EQ(areas_.GetRecord(35), std::string(59, 'A'));
  // An empty record and one of the exact length pass without a message, so the count below stays
  // at 1.
  areas_.LoadRecord(35, "");
  areas_.LoadRecord(35, std::string(60, 'B'));
  areas_.LoadRecord(802, std::string(12, 'T'));  // a text table takes any length
  EXPECT_EQ(f_.Count(90004), 1);
  EXPECT_EQ(areas_.GetRecord(802), std::string(12, 'T'));
  // The fitted load reaches the given length itself: 5 characters gain 55 NULs, and 70 are cut to
  // 60.
  areas_.LoadRecordFitted(35, "SHORT", 60);
  EXPECT_EQ(areas_.GetRecord(35), "SHORT" + std::string(55, '\0'));
  areas_.LoadRecordFitted(35, std::string(70, 'C'), 60);
  EXPECT_EQ(areas_.GetRecord(35), std::string(60, 'C'));
}

TEST_F(AreasTest, SlicesCountCharactersFromOne) {
  areas_.LoadRecord(801, "ABCDEFGHIJ" + std::string(20, ' '));
  EXPECT_EQ(areas_.RecordSlice(801, 1, 3), "ABC");
  EXPECT_EQ(areas_.RecordSlice(801, 9, 4), "IJ  ");
  // The record has 30 characters, so a slice of 5 from character 29 yields the 2 that remain, and
  // one that starts at 31 is empty.
  EXPECT_EQ(areas_.RecordSlice(801, 29, 5), "  ");
  EXPECT_EQ(areas_.RecordSlice(801, 31, 1), "");
  areas_.ClearChanged(801);
  // The length wins over the text: of "xyzw" only 3 characters are written. At character 29 just
  // "12" fits, and the record does not grow.
  areas_.WriteSlice(801, 2, 3, "xyzw");
  EXPECT_EQ(areas_.RecordSlice(801, 1, 6), "AxyzEF");
  areas_.WriteSlice(801, 29, 5, "12345");
  EXPECT_EQ(areas_.GetRecord(801).size(), 30u);
  EXPECT_EQ(areas_.RecordSlice(801, 28, 3), " 12");
  // Slices bypass change tracking; a caller that needs the flag has to call MarkChanged.
  EXPECT_FALSE(areas_.IsChanged(801));
}

TEST_F(AreasTest, ForceDataMergeRunsBeforeIsChangedAnswers) {
  std::vector<int16_t> merged;
  areas_.SetForceDataMerge([&](int16_t t) {
    merged.push_back(t);
    areas_.MarkChanged(t);
  });
  // The flag is raised only inside the callback, so a true answer proves that the callback ran
  // before the flag was read.
  EXPECT_TRUE(areas_.IsChanged(35));
  EXPECT_EQ(merged, std::vector<int16_t>{35});
  areas_.SetForceDataMerge(nullptr);
  areas_.ClearChanged(35);
  EXPECT_FALSE(areas_.IsChanged(35));
}

TEST_F(AreasTest, NewRecordIsIPlusKeyPlusNuls) {
  areas_.SetKeyPadre(1, "0012");
  areas_.SetCurrentTable(1);
  areas_.NewRecord(1);  // key 1 of file 1 starts at character 2
  // One "I", the 4 characters of the parent key and 15 NULs make up the 20 characters of the
  // record.
  EXPECT_EQ(areas_.GetRecord(1), "I0012" + std::string(15, '\0'));
  areas_.SetMovementNumber(35, 7);
  EXPECT_EQ(areas_.GetKeyMov(35), "0007");
  areas_.NewRecord(35);
  EXPECT_EQ(areas_.current_table(), 35);
  // After the "I" come the parent key 0012, the table number 035 and the movement number 0007: 12
  // characters, followed by 48 NULs to reach 60.
  EXPECT_EQ(areas_.GetRecord(35), "I00120350007" + std::string(48, '\0'));
  EXPECT_FALSE(areas_.IsChanged(35));
  EXPECT_FALSE(areas_.HasPosition(35));
}

TEST_F(AreasTest, GetFieldTextAndNumberByType) {
  // The offsets below run at two per character: the 10 characters of field 1 end at 20, and offset
  // 80 still lies inside the 60-character record.
  ClsRs& rs = areas_.Buffer(35);
  rs.SetCampoString(0, 10, false, "Nome");
  rs.SetCampoInteger(20, -12);
  rs.SetCampoLong(24, 70000);
  rs.SetCampoSingle(32, 2, 0.5f);
  rs.SetCampoDouble(40, 0, true, 12.345);
  rs.SetCampoDate(56, 8, "31122021");
  rs.SetCampoDouble(80, 0, true, 0.1 + 0.2);
  // Another table is made current so that the check after the loop can show that reading fields of
  // table 35 puts it back.
  areas_.SetCurrentTable(801);
  struct Case {
    int field;
    const char* text;
    // Text and date fields give 0 as a number even when they hold digits. Field 5 gives 12.3 for
    // the 12.345 written, in both forms, and fields without a value read as an empty text and 0.
    double number;
  } cases[] = {{1, "Nome      ", 0}, {2, "-12", -12},       {3, "70000", 70000}, {4, "0.5", 0.5}, {5, "12.3", 12.3},
               {6, "31122021", 0},   {9, "0.3", 0.1 + 0.2}, {12, "", 0},         {11, "", 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(areas_.GetFieldText(35, c.field), c.text) << c.field;
    EXPECT_DOUBLE_EQ(areas_.GetFieldNumber(35, c.field), c.number) << c.field;
  }
  EXPECT_EQ(areas_.current_table(), 801);  // restored
  EXPECT_EQ(f_.Count(90004) + f_.Count(90055), 0);
}

TEST_F(AreasTest, DifferingFieldTextsReadOnlyTheFieldsStoredOtherwise) {
  ClsRs& rs = areas_.Buffer(35);
  rs.SetCampoString(0, 10, false, "Nome");
  rs.SetCampoInteger(20, -12);
  rs.SetCampoDouble(40, 0, true, 12.345);
  const std::string before(rs.Record());
  rs.SetCampoInteger(20, 7);
  rs.SetCampoDouble(40, 0, true, 0);
  const std::string after(rs.Record());

  using Change = TableAreas::FieldTextChange;
  const auto listed = [](const std::vector<Change>& changes) {
    std::vector<std::string> out;
    for (const Change& c : changes) out.push_back(std::to_string(c.field) + ":" + c.before + ">" + c.after);
    return out;
  };
  std::vector<Change> changes;
  areas_.DifferingFieldTexts(35, before, after, &changes);
  // Field 1 is equal in both records and is left out. A double of 0 reads as no value, hence the
  // empty text after the last sign.
  EXPECT_EQ(listed(changes), (std::vector<std::string>{"2:-12>7", "5:12.3>"}));
  // The texts are those of the whole records.
  const std::vector<std::string> all_was = areas_.FieldTexts(35, before);
  EXPECT_EQ(all_was[1], "-12");
  EXPECT_EQ(all_was[0], "Nome      ");
  // The list still holds two entries from the call above, so an empty result also shows that each
  // call replaces the old content.
  areas_.DifferingFieldTexts(35, after, after, &changes);
  EXPECT_TRUE(changes.empty());
  // The empty text is a record of NULs: its fields read as no value, the fields that differ from it are
  // those with a value.
  EXPECT_TRUE(areas_.NulRecordReadsNull(35));
  areas_.DifferingFieldTexts(35, "", before, &changes);
  EXPECT_EQ(listed(changes), (std::vector<std::string>{"1:          >Nome      ", "2:>-12", "5:>12.3"}));
}

// Characters are compared before texts are made: NULs that became blanks read the same, and a change in
// the last character of a field is still found.
TEST_F(AreasTest, DifferingFieldTextsComparesTheStoredCharactersOfEachField) {
  ClsRs& rs = areas_.Buffer(35);
  // The explicit length of 10 keeps the six NULs, which would otherwise end the literal after
  // "Nome".
  rs.WriteChars(0, std::string("Nome\0\0\0\0\0\0", 10));
  const std::string with_nuls(rs.Record());
  rs.WriteChars(0, "Nome      ");
  const std::string with_blanks(rs.Record());
  rs.WriteChars(0, "Nome     X");
  const std::string last_changed(rs.Record());

  std::vector<TableAreas::FieldTextChange> changes;
  areas_.DifferingFieldTexts(35, with_nuls, with_blanks, &changes);
  EXPECT_TRUE(changes.empty());
  areas_.DifferingFieldTexts(35, with_blanks, last_changed, &changes);
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].field, 1);
  EXPECT_EQ(changes[0].before, "Nome      ");
  EXPECT_EQ(changes[0].after, "Nome     X");
}

TEST_F(AreasTest, FieldAccessErrors) {
  // Table 35 has 12 fields, so 13 is out of range; the message names only the table, while an
  // unknown type also names the field.
  EXPECT_EQ(areas_.GetFieldText(35, 13), "");
  EXPECT_EQ(f_.Last(90004), "35|");
  EXPECT_EQ(areas_.GetFieldText(35, 10), "");  // type 3 is unknown
  EXPECT_EQ(f_.Last(90055), "35|10");
  // 40000 exceeds the 32767 of a 16-bit field, and 3e9 below exceeds the 2147483647 of a 32-bit
  // one.
  areas_.SetFieldNumber(35, 2, 40000);
  EXPECT_EQ(f_.Last(90008), "35|2");
  areas_.SetFieldNumber(35, 3, 3e9);
  EXPECT_EQ(f_.Count(90008), 2);
  areas_.SetFieldText(35, 10, "1");
  EXPECT_EQ(f_.Count(90055), 2);
  areas_.SetFieldText(35, 13, "1");
  EXPECT_EQ(f_.Count(90004), 2);
  // Every refused write above left both the flag and the 60 NULs untouched.
  EXPECT_FALSE(areas_.IsChanged(35));
  EXPECT_EQ(areas_.Buffer(35).Record(), std::string(60, '\0'));
}

TEST_F(AreasTest, SetFieldWritesTheStoredFormAndRaisesFlagsOnlyOnChange) {
  ClsRs& rs = areas_.Buffer(35);
  areas_.SetFieldText(35, 1, "Rossi");
  EXPECT_EQ(rs.CampoString(0, 10), "Rossi     ");
  EXPECT_TRUE(rs.AreaUpd());
  EXPECT_TRUE(rs.AreaIns());
  rs.SetAreaUpd(false);
  // The comparison is made on the stored form: "Rossi" is padded to ten characters first, equals
  // what is there, and raises nothing.
  areas_.SetFieldText(35, 1, "Rossi");
  EXPECT_FALSE(rs.AreaUpd());

  areas_.SetFieldNumber(35, 2, 2.5);  // halves to even
  EXPECT_EQ(rs.CampoInteger(20), 2);
  areas_.SetFieldText(35, 3, "123456");
  EXPECT_EQ(rs.CampoLong(24), 123456);
  // Field 5 loses the small remainder on writing, whereas field 9 keeps it in full.
  areas_.SetFieldNumber(35, 5, 1.000000049);
  EXPECT_EQ(rs.CampoDouble(40, 0, true), 1.0);
  areas_.SetFieldNumber(35, 9, 1.000000049);
  EXPECT_EQ(rs.CampoDouble(80, 0, true), 1.000000049);
  // Dates are given day first and stored year first, so 01022021 becomes 20210201; the repeat
  // below must be converted before it can compare as equal.
  areas_.SetFieldText(35, 6, "01022021");
  EXPECT_EQ(rs.CampoString(56, 8), "20210201");
  rs.SetAreaUpd(false);
  areas_.SetFieldText(35, 6, "01022021");
  areas_.SetFieldNumber(35, 2, 2);
  EXPECT_FALSE(rs.AreaUpd());
}

TEST(AreasIsolation, TwoRunsDoNotShareAreas) {
  RecordsFixture f1, f2;
  for (RecordsFixture* f : {&f1, &f2}) {
    f->WriteBoth();
  }
  TableDefinitions d1(*f1.t.env), d2(*f2.t.env);
  f1.LoadBoth(d1);
  f2.LoadBoth(d2);
  TableAreas a1(*f1.t.env, d1), a2(*f2.t.env, d2);
  a1.CreateAreas();
  a2.CreateAreas();
  a1.SetCurrentTable(35);
  a1.SetFieldText(35, 1, "ONE");
  EXPECT_EQ(a2.current_table(), 0);
  // The area of the second run still holds NULs, which a text field returns as blanks.
  EXPECT_EQ(a2.GetFieldText(35, 1), std::string(10, ' '));
  EXPECT_EQ(a1.GetFieldText(35, 1), "ONE       ");
}

}  // namespace
}  // namespace xfr::records

namespace xfr::records {
namespace {

TEST(RecordModel, AreasCheckCodedFieldsAgainstTheLoadedLists) {
  RecordsFixture f;
  f.WriteBoth();
  RecordModel model(*f.t.env, [] { return false; });
  f.LoadBoth(model.definitions);
  model.areas.CreateAreas();
  // ZZ is not in the list loaded for field 8, so AA is stored in its place. The lists must be
  // loaded before this call for the check to have something to compare with.
  model.areas.Buffer(35).SetCampoComboString(8, 76, 2, false, "ZZ");
  EXPECT_EQ(model.areas.Buffer(35).CampoString(76, 2), "AA");
}

}  // namespace
}  // namespace xfr::records
