#pragma once
// Italian fiscal codes as the accounting program exports them: 16 characters for a person, 11 digits for
// a company, each with its check character.

#include <string>
#include <string_view>

namespace xfr::sample {

struct PersonIdentity {
  std::string surname;     // upper-case letters, blanks allowed
  std::string first_name;  // upper-case letters, blanks allowed
  int birth_year = 1970;
  int birth_month = 1;  // 1..12
  int birth_day = 1;    // 1..31
  bool female = false;
  std::string municipality_code;  // the four-character cadastral code of the birthplace ("H501")
};

// The check character of the first 15 characters of a personal code; '?' when one of them is not an
// upper-case letter or a digit.
char PersonalCheckCharacter(std::string_view first15);
// The check digit of the first 10 digits of a company code; '?' when one is not a digit.
char CompanyCheckDigit(std::string_view first10);

// The 16-character code of a person.
std::string PersonalFiscalCode(const PersonIdentity& person);
// The 11-digit code of a company: a seven-digit number (zero-filled), a three-digit office and the check
// digit.
std::string CompanyFiscalCode(int number, int office);

// Full checks: layout (letters and digits where they belong, a real month letter and day) and check
// character.
bool IsValidPersonalCode(std::string_view code);
bool IsValidCompanyCode(std::string_view code);

}  // namespace xfr::sample
