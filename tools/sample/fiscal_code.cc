/*
 * Builds fiscal codes from their parts and checks finished ones. In both directions the check
 * character comes from the same two functions: the builders append its result last, the validators
 * compute it again over the leading characters and compare. Those functions answer '?' for input
 * they can't weigh.
 */
#include "sample/fiscal_code.h"

#include <cctype>

namespace xfr::sample {
namespace {

// The place in the string is the month less one: A for 1, T for 12.
constexpr char kMonthLetters[] = "ABCDEHLMPRST";

// Values of characters in odd places (1st, 3rd, ...), for digits 0-9 and letters A-Z alike.
constexpr int kOddValues[26] = {1, 0, 5, 7, 9, 13, 15, 17, 19, 21, 2, 4, 18, 20, 11, 3, 6, 8, 12, 14, 16, 10, 22, 25, 24, 23};

bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsVowel(char c) { return c == 'A' || c == 'E' || c == 'I' || c == 'O' || c == 'U'; }

// Consonants first, then vowels, then "X", of the letters of a name.
std::string Letters(const std::string& text, bool consonants) {
  std::string out;
  for (char c : text) {
    if (IsUpper(c) && IsVowel(c) != consonants) out += c;
  }
  return out;
}

std::string SurnamePart(const std::string& surname) {
  std::string part = Letters(surname, true) + Letters(surname, false) + "XXX";
  return part.substr(0, 3);
}

// GIAN MARIA has the consonants G, N, M, R and gives GMR; MARIO has two, so a vowel fills up: MRA.
std::string FirstNamePart(const std::string& name) {
  std::string consonants = Letters(name, true);
  if (consonants.size() >= 4) return std::string{consonants[0], consonants[2], consonants[3]};
  return (consonants + Letters(name, false) + "XXX").substr(0, 3);
}

std::string TwoDigits(int value) {
  return std::string{static_cast<char>('0' + value / 10 % 10), static_cast<char>('0' + value % 10)};
}

}  // namespace

char PersonalCheckCharacter(std::string_view first15) {
  if (first15.size() != 15) return '?';
  int sum = 0;
  for (size_t i = 0; i < 15; ++i) {
    char c = first15[i];
    int index;
    if (IsDigit(c)) {
      index = c - '0';
    } else if (IsUpper(c)) {
      index = c - 'A';
    } else {
      return '?';
    }
    // i counts from 0, so an even i is an odd place: a 5 weighs 13 there and 5 elsewhere.
    sum += (i % 2 == 0) ? kOddValues[index] : index;
  }
  return static_cast<char>('A' + sum % 26);
}

char CompanyCheckDigit(std::string_view first10) {
  if (first10.size() != 10) return '?';
  int sum = 0;
  for (size_t i = 0; i < 10; ++i) {
    if (!IsDigit(first10[i])) return '?';
    int digit = first10[i] - '0';
    if (i % 2 == 1) {
      digit *= 2;
      if (digit > 9) digit -= 9;
    }
    sum += digit;
  }
  // For 1234567890 the sum is 47, giving 3; the outer remainder turns 10 into 0 when the sum ends
  // in 0.
  return static_cast<char>('0' + (10 - sum % 10) % 10);
}

std::string PersonalFiscalCode(const PersonIdentity& person) {
  std::string code = SurnamePart(person.surname) + FirstNamePart(person.first_name);
  code += TwoDigits(person.birth_year % 100);
  code += kMonthLetters[(person.birth_month - 1) % 12];
  code += TwoDigits(person.birth_day + (person.female ? 40 : 0));
  // Padded or cut to four, so that the code has the 15 characters the check needs.
  code += (person.municipality_code + "Z000").substr(0, 4);
  code += PersonalCheckCharacter(code);
  return code;
}

std::string CompanyFiscalCode(int number, int office) {
  // Adding ten million and dropping the leading 1 keeps the zeros: 42 becomes 0000042.
  std::string digits = std::to_string(10000000 + number % 10000000).substr(1);
  std::string office_text = std::to_string(1000 + office % 1000).substr(1);
  std::string code = digits + office_text;
  return code + CompanyCheckDigit(code);
}

bool IsValidPersonalCode(std::string_view code) {
  if (code.size() != 16) return false;
  for (size_t i : {0, 1, 2, 3, 4, 5, 8, 11, 15}) {
    if (!IsUpper(code[i])) return false;
  }
  for (size_t i : {6, 7, 9, 10, 12, 13, 14}) {
    if (!IsDigit(code[i])) return false;
  }
  if (std::string_view(kMonthLetters).find(code[8]) == std::string_view::npos) return false;
  int day = (code[9] - '0') * 10 + (code[10] - '0');
  // A woman's 41 to 71 comes back to 1 to 31; 40 itself is left alone and refused below.
  if (day > 40) day -= 40;
  if (day < 1 || day > 31) return false;
  return PersonalCheckCharacter(code.substr(0, 15)) == code[15];
}

bool IsValidCompanyCode(std::string_view code) {
  return code.size() == 11 && CompanyCheckDigit(code.substr(0, 10)) == code[10];
}

}  // namespace xfr::sample
