/*
 * Builds and checks the fixed-width keys that find a taxpayer's return, as plain functions on text
 * without shared state. The padded key from TaxpayerKey is what the other functions take as their
 * taxpayer key.
 */
#include "run/return_key.h"

#include "environment/text.h"
#include "records/binary_fields.h"

namespace xfr {

std::string TaxpayerKey(std::string_view fiscal_code16, std::string_view suffix1) {
  // Trimmed after joining, so a blank code lets the suffix move to the front.
  std::string key = LTrim(std::string(fiscal_code16) + std::string(suffix1));
  key.resize(17, ' ');
  return key;
}

bool IsValidFiscalCode(std::string_view taxpayer_key) {
  std::string code = TrimBlanks(taxpayer_key.substr(0, 16));
  if (code.empty()) return false;
  bool digit = code[0] >= '0' && code[0] <= '9';
  return (code.size() == 11 && digit) || (code.size() == 16 && !digit);
}

std::string YearFirstDate(std::string_view d) {
  std::string date(d.substr(0, 8));
  // Padding keeps the cuts below in range and turns an empty date into a blank one; "31122021"
  // gives "20211231".
  date.resize(8, ' ');
  if (date == "        ") return date;
  return date.substr(4, 4) + date.substr(2, 2) + date.substr(0, 2);
}

std::string FullReturnKey(std::string_view taxpayer_key, int16_t t, int16_t i, int16_t r,
                          std::string_view start_ddmmyyyy, std::string_view end_ddmmyyyy,
                          std::string_view simulation_mark) {
  std::string key(taxpayer_key.substr(0, 17));
  key.resize(17, ' ');
  // Two bytes each, so the parts add up to 17 + 10 + 1 + 16 + 1 + 6 = 51.
  for (int16_t v : {t, i, r, int16_t{0}, int16_t{0}}) key += records::EncodeInt16(v);
  key += ' ';
  key += YearFirstDate(start_ddmmyyyy);
  key += YearFirstDate(end_ddmmyyyy);
  key += simulation_mark.empty() ? ' ' : simulation_mark[0];
  for (int n = 0; n < 3; ++n) key += records::EncodeInt16(0);
  return key;
}

std::string TaxpayerXmlName(std::string_view taxpayer_key) {
  std::string key(taxpayer_key);
  if (key.find("..") != std::string::npos) return "";
  for (char& c : key) {
    // Where char is signed, bytes from 0x80 up would be negative and count as control characters
    // without this cast.
    auto b = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || c == ':' || b < 0x20 || b == 0x7F) return "";
    if (c == ' ') c = '_';
  }
  return key + ".XML";
}

}  // namespace xfr
