#include "sample/fiscal_code.h"

#include <gtest/gtest.h>

#include "run/return_key.h"
#include "sample/sample_random.h"
#include "sample/taxpayers.h"

namespace xfr::sample {
namespace {

TEST(FiscalCode, KnownCodesAndTheirCheckCharacters) {
  struct Case {
    const char* code;
    bool personal, valid;
  } cases[] = {
      {"RSSMRA85T10A562S", true, true},   // the textbook example
      {"RSSMRA85T10A562T", true, false},  // wrong check character
      {"RSSMRA85Z10A562S", true, false},  // Z is no month
      {"RSSMRA85T72A562S", true, false},  // day 72 - 40 = 32
      {"rssmra85t10a562s", true, false},  // lower case
      {"12345678903", false, true},
      {"12345678901", false, false},
      {"1234567890", false, false},
  };
  for (const Case& c : cases) {
    bool valid = c.personal ? IsValidPersonalCode(c.code) : IsValidCompanyCode(c.code);
    EXPECT_EQ(valid, c.valid) << c.code;
  }
}

TEST(FiscalCode, BuiltFromNameAndBirth) {
  PersonIdentity mario{"ROSSI", "MARIO", 1985, 12, 10, false, "A562"};
  EXPECT_EQ(PersonalFiscalCode(mario), "RSSMRA85T10A562S");
  // Four consonants in the first name: first, third and fourth; a short surname is padded with X; a
  // woman's day is raised by 40.
  PersonIdentity gianmaria{"FO", "GIAN MARIA", 1972, 3, 5, true, "H501"};
  std::string code = PersonalFiscalCode(gianmaria);
  EXPECT_EQ(code.substr(0, 11), "FOXGMR72C45");
  EXPECT_TRUE(IsValidPersonalCode(code)) << code;
  EXPECT_EQ(CompanyFiscalCode(1234567, 890), "12345678903");
}

TEST(FiscalCode, EveryGeneratedTaxpayerHasAValidCodeUnlessFaultyOnPurpose) {
  int companies = 0, faulty = 0;
  for (int i = 0; i < 2000; ++i) {
    Taxpayer t = MakeTaxpayer(7, i, 5);
    ASSERT_EQ(t.fiscal_code.size(), 16u);
    // The program's own check refuses exactly the codes made wrong on purpose.
    EXPECT_EQ(IsValidFiscalCode(t.Key()), t.fault != Fault::kBadFiscalCode && t.fault != Fault::kBlankKey) << t.Key();
    if (t.fault == Fault::kBadFiscalCode || t.fault == Fault::kBlankKey) {
      ++faulty;
      continue;
    }
    if (t.company) {
      ++companies;
      EXPECT_TRUE(IsValidCompanyCode(t.fiscal_code.substr(0, 11))) << t.fiscal_code;
      EXPECT_EQ(t.fiscal_code.substr(11), "     ");
    } else {
      EXPECT_TRUE(IsValidPersonalCode(t.fiscal_code)) << t.fiscal_code;
    }
  }
  EXPECT_GT(companies, 200);
  EXPECT_GT(faulty, 10);
}

TEST(SampleRandomTest, SameSeedSameNumbersAndStreamsDiffer) {
  SampleRandom a = SampleRandom::Stream(1, 2, 3), b = SampleRandom::Stream(1, 2, 3), c = SampleRandom::Stream(1, 2, 4);
  // Fixed values: the generator must not change between builds, or every sample export changes.
  SampleRandom fixed(0);
  EXPECT_EQ(fixed.Next(), 0xE220A8397B1DCDAFull);
  bool differs = false;
  for (int i = 0; i < 100; ++i) {
    uint64_t x = a.Next();
    EXPECT_EQ(x, b.Next());
    differs |= x != c.Next();
    uint32_t below = a.Below(7);
    b.Below(7);
    EXPECT_LT(below, 7u);
  }
  EXPECT_TRUE(differs);
}

}  // namespace
}  // namespace xfr::sample
