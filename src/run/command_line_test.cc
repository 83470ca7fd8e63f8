/*
 * Checks the splitting, the remainder and the joining of command lines on literal inputs, chiefly
 * where blanks meet, lead or trail and where the field limit is reached.
 */
#include "run/command_line.h"

#include <gtest/gtest.h>

namespace xfr {
namespace {

TEST(SplitCommandLine, FieldsCountsAndLimits) {
  struct Case {
    const char* line;
    int16_t max;
    int16_t count;
    std::vector<std::string> fields;  // 1-based, [0] unused
  } cases[] = {
      {"C D E 1", 9, 4, {"", "C", "D", "E", "1", "", "", "", "", ""}},
      {"C  D", 9, 3, {"", "C", "", "D", "", "", "", "", "", ""}},
      {" C", 9, 2, {"", "", "C", "", "", "", "", "", "", ""}},
      {"1 2 3 4 5 6 7 8 9 10 11", 9, 9, {"", "1", "2", "3", "4", "5", "6", "7", "8", "9"}},
      {"a b c", 2, 2, {"", "a", "b"}},
      {"-embedding", 9, 1, {"", "", "", "", "", "", "", "", "", ""}},
      {"", 3, 1, {"", "", "", ""}},
  };
  for (const Case& c : cases) {
    // Starts at 0, a count no case expects, so a splitter that left it unset would fail.
    int16_t count = 0;
    std::vector<std::string> fields;
    SplitCommandLine(&count, &fields, c.max, c.line, "");
    EXPECT_EQ(count, c.count) << c.line;
    EXPECT_EQ(fields, c.fields) << c.line;
  }
}

TEST(SplitCommandLine, EmptyTextTakesTheProcessArguments) {
  int16_t count = 0;
  std::vector<std::string> fields;
  SplitCommandLine(&count, &fields, 9, "", "X Y");
  EXPECT_EQ(count, 2);
  EXPECT_EQ(fields[2], "Y");
}

TEST(TextPastFields, WhatTheSplittingLeaves) {
  EXPECT_EQ(TextPastFields("A B C", 2), "C");
  EXPECT_EQ(TextPastFields("A B C D", 2), "C D");
  // The blank at index 1 raises the count to 2, the one at index 2 ends the empty second field,
  // and the rest starts at index 3.
  EXPECT_EQ(TextPastFields("A  B", 2), "B");  // the empty second field
  EXPECT_EQ(TextPastFields("A B", 2), "");
  EXPECT_EQ(TextPastFields("A B ", 2), "");
  EXPECT_EQ(TextPastFields("-embedding", 0), "");
}

TEST(JoinArguments, EmptyArgumentMakesAnEmptyField) {
  const char* argv[] = {"xfrcont", "C", "D", "", "1"};
  // The program name is skipped, and the two blanks before the 1 split back into an empty third
  // field.
  EXPECT_EQ(JoinArguments(5, argv), "C D  1");
}

}  // namespace
}  // namespace xfr
