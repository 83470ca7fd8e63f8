/*
 * Checks SampleAmountText by drawing many amounts for several field lengths and decimal counts.
 * Each text must fill its field and read as the same number through NumericValue and std::stod,
 * and the tallies show that the various forms really occurred.
 */
#include "sample/sample_records.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "environment/text.h"
#include "sample/sample_random.h"

namespace xfr::sample {
namespace {

TEST(SampleAmountTextTest, EveryFormFitsItsFieldAndReadsAsTheNumberWritten) {
  const std::regex number(R"( *[-+]?[0-9]+(\.[0-9]+)?)");
  for (int length : {3, 6, 8, 10, 12, 13}) {
    for (int decimals : {0, 3}) {
      // Leaves out length 3 with 3 decimals, where the point and its digits cannot fit.
      if (decimals > 0 && length < 6) continue;
      // A fixed seed for each combination, such as 123 for length 12 with 3 decimals, makes a
      // failure repeatable.
      SampleRandom random(static_cast<uint64_t>(length * 10 + decimals));
      int blank = 0, zero_filled = 0, negative = 0, plus = 0, point = 0;
      // The plus sign is the rarest form, at most 4 draws in 100, so 3000 draws leave ample margin
      // for the tallies below.
      for (int i = 0; i < 3000; ++i) {
        std::string text = SampleAmountText(random, length, decimals);
        ASSERT_EQ(static_cast<int>(text.size()), length) << "'" << text << "'";
        if (text == std::string(static_cast<size_t>(length), ' ')) {
          ++blank;
          continue;
        }
        ASSERT_TRUE(std::regex_match(text, number)) << "'" << text << "'";
        // The program's reading gives the value a person reads in the text.
        EXPECT_DOUBLE_EQ(NumericValue(text), std::stod(text)) << "'" << text << "'";
        // Filling zeros stand first in the field or right after a leading minus sign; a
        // right-aligned "-0" behind blanks is not counted.
        zero_filled += text[0] == '0' || text.find("-0") == 0;
        negative += text.find('-') != std::string::npos;
        plus += text.find('+') != std::string::npos;
        point += text.find('.') != std::string::npos;
        if (decimals > 0 && text.find('.') != std::string::npos) {
          // The 1 is the point itself: ".123" has four characters for 3 decimals.
          EXPECT_EQ(text.size() - text.find('.'), static_cast<size_t>(decimals) + 1) << text;
        }
      }
      EXPECT_GT(blank, 0) << length;
      EXPECT_GT(zero_filled, 0) << length;
      EXPECT_GT(negative, 0) << length;
      EXPECT_GT(plus, 0) << length;
      // A shorter field has no room for decimals.
      if (length >= 6) {
        EXPECT_GT(point, 0) << length;
      }
    }
  }
}

}  // namespace
}  // namespace xfr::sample
