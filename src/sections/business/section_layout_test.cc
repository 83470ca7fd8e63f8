/*
 * Tests the layout check on a small made-up section whose definitions can be altered one at a
 * time. Small gives the section and Layout the matching field lists; Problems builds the
 * definition sets from them and runs the check. One test expects the unaltered layout to give no
 * line, the other alters a fresh Layout per case and looks for the exact message.
 */
#include "sections/business/section_layout.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/section_fixture.h"

namespace xfr::sections {
namespace {

using testing::Field;

constexpr int16_t kMain = 15, kInput = 802;

BusinessSection Small() {
  BusinessSection s;
  s.name = "SMALL";
  s.input_table = kInput;
  s.main_table = kMain;
  s.lock_tick = 44;
  s.start_tables = {kMain};
  SectionTable t;
  t.table = kMain;
  t.force_data_tick = 42;
  t.presence = 674;
  t.status = StatusOnWrite{38, 2, 7};
  // Copies 4 characters from input position 2 to position 60, which must be field 1.
  t.groups = {{TickOrNew(0), {Text(2, 4, 60, 1)}},
              {ControlNull(5824), {Amount(10, 10, 80, kNoMark, 3), Flag(0, 90, kNoMark)}},
              {Always(), MarkList({2})}};
  s.tables = {t};
  return s;
}

// The sixth main field, at position 0, is used by nothing in Small; it is there to be swapped with
// the first.
struct Layout {
  std::vector<records::FieldDef> main = {Field(1, 1, 4, 0, 60), Field(2, 28, 8, 3, 80), Field(3, 1, 1, 0, 42),
                                         Field(4, 1, 1, 0, 44), Field(5, 1, 1, 0, 90),  Field(6, 1, 1, 0, 0),
                                         Field(7, 6, 2, 0, 38)};
  std::vector<records::FieldDef> input = {Field(1, 1, 1, 0, 0), Field(2, 1, 4, 0, 2), Field(3, 2, 10, 0, 10)};
};

std::vector<std::string> Problems(const Layout& layout) {
  // Besides 674 and 5824, which Small names, the control table needs the four fields that the
  // check looks up for any section.
  records::TableDef control =
      testing::SectionTableDef(88, 2920,
                               {Field(1, 1, 1, 0, 674), Field(2, 1, 1, 0, 2030), Field(3, 2, 8, 0, 2048),
                                Field(4, 2, 6, 0, 2064), Field(5, 1, 1, 0, 2104), Field(6, 1, 1, 0, 5824)});
  records::DefinitionSet tco = testing::SectionSetTco({{kInput, 40}});
  tco.tables[0].fields = layout.input;
  testing::SectionFixture f(testing::SectionSet740({testing::SectionTableDef(kMain, 100, layout.main), control}), tco);
  return SectionLayoutProblems(Small(), *f.definitions);
}

TEST(SectionLayout, DefinitionsThatHoldEveryFieldGiveNoProblem) {
  EXPECT_EQ(Problems(Layout()), std::vector<std::string>{});
}

TEST(SectionLayout, EveryMismatchIsNamedWithItsPlace) {
  // The lambdas capture nothing, so they convert to plain function pointers.
  struct Case {
    const char* name;
    void (*change)(Layout&);
    const char* problem;
  } cases[] = {
      {"marked field is another", [](Layout& l) { std::swap(l.main[0], l.main[5]); },
       "SMALL 015@60 (step from 2): field 1 expected, field 6 found"},
      {"decimals", [](Layout& l) { l.main[1].decimals = 0; },
       "SMALL 015@80 (step from 10): 3 decimals expected, 0 found"},
      {"type", [](Layout& l) { l.main[1].type_code = 1; },
       "SMALL 015@80 (step from 10): amount expected, type 1 found"},
      {"length", [](Layout& l) { l.main[0].length = 5; }, "SMALL 015@60 (step from 2): length 4 expected, 5 found"},
      {"input field missing", [](Layout& l) { l.input[2].position = 12; },
       "SMALL 802@10 (step from 10): no field at this position"},
      {"tick of a condition", [](Layout& l) { l.input[0].length = 2; },
       "SMALL 802@0 (tick 0 or new): length 1 expected, 2 found"},
      {"status integer", [](Layout& l) { l.main[6].type_code = 9; },
       "SMALL 015@38 (status): integer expected, type 9 found"},
      {"mark of a field no step writes", [](Layout& l) { l.main[1].position = 82; },
       "SMALL 015: marked field 2 is no field the table's steps write"},
      {"lock tick", [](Layout& l) { l.main[3].position = 46; }, "SMALL 015@44 (lock tick): no field at this position"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Layout layout;
    c.change(layout);
    std::vector<std::string> problems = Problems(layout);
    // Searches instead of comparing the whole list, because one change can cause several lines.
    EXPECT_NE(std::find(problems.begin(), problems.end(), c.problem), problems.end())
        << (problems.empty() ? "no problem" : problems.front());
  }
}

}  // namespace
}  // namespace xfr::sections
