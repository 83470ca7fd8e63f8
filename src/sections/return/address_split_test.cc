/*
 * Checks how SplitAddress takes a street type from the front of an address and a house number from
 * its end, with one table row per address. Two plain tests cover the order of the street type
 * words and the padding of numbers.
 */
#include <gtest/gtest.h>

#include "sections/return/front_page.h"

namespace xfr::sections {
namespace {

struct SplitCase {
  const char* address;
  const char* type;
  const char* name;
  const char* number;
};

class AddressSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(AddressSplit, GivesStreetTypeNameAndHouseNumber) {
  const SplitCase& c = GetParam();
  // 5 is the longest house number accepted; a longer candidate is not cut but stays in the street
  // name.
  AddressParts parts = SplitAddress(c.address, 5);
  EXPECT_EQ(parts.street_type, c.type);
  EXPECT_EQ(parts.street_name, c.name);
  EXPECT_EQ(parts.house_number, c.number);
}

// A number counts as the house number only at the end: in "PIAZZA 4 NOVEMBRE" the 4 stays in the
// name.
INSTANTIATE_TEST_SUITE_P(
    Cases, AddressSplit,
    ::testing::Values(
        SplitCase{"VIA LUNGA, 12", "VIA", "LUNGA", "12"}, SplitCase{"VIA LUNGA 10/A", "VIA", "LUNGA", "10/A"},
        SplitCase{"PIAZZA 4 NOVEMBRE", "PIAZZA", "4 NOVEMBRE", ""}, SplitCase{"LUNGA 12", "", "LUNGA", "12"},
        SplitCase{"VIA LUNGA 100/20", "VIA", "LUNGA 100/20", ""},  // 6 characters exceed 5
        SplitCase{"VIALE", "", "VIALE", ""}, SplitCase{"   CORSO   ITALIA   7B   ", "CORSO", "ITALIA", "7B"},
        SplitCase{"LOCALIT\xC0 SAN PIETRO 5", "LOCALIT\xC0", "SAN PIETRO", "5"},
        SplitCase{"V. ROMA,", "V.", "ROMA", ""},
        SplitCase{"via lunga 12", "", "via lunga", "12"},  // the words match exactly
        SplitCase{"VIAX ROMA 3", "", "VIAX ROMA", "3"},    // whole words only
        SplitCase{"VIA 12", "VIA", "12", ""},              // a single word left is the street name
        SplitCase{"", "", "", ""}));

TEST(StreetTypeWords, FortySevenWordsInTheirOrder) {
  EXPECT_EQ(kStreetTypeWords.size(), 47u);
  EXPECT_EQ(kStreetTypeWords.front(), "VIALE");
  EXPECT_EQ(kStreetTypeWords[1], "VIA");  // after VIALE: the longer word is tried first
  EXPECT_EQ(kStreetTypeWords[15], "LOCALIT\xC0");
  EXPECT_EQ(kStreetTypeWords.back(), "VICO");
}

TEST(ZeroPadded, KeepsTheRightmostDigitsAndLeavesNullTextEmpty) {
  EXPECT_EQ(ZeroPadded("5", 2), "05");
  EXPECT_EQ(ZeroPadded(" 5 ", 2), "05");
  EXPECT_EQ(ZeroPadded("123", 2), "23");
  EXPECT_EQ(ZeroPadded("7", 3), "007");
  EXPECT_EQ(ZeroPadded("  ", 2), "");
  // Zero bytes count as null text just as blanks do; the length is given because a C string would
  // end at the first one.
  EXPECT_EQ(ZeroPadded(std::string(2, '\0'), 2), "");
}

}  // namespace
}  // namespace xfr::sections
