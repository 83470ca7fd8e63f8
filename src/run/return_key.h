#pragma once
// The identity of a taxpayer's return as the input records give it: the taxpayer key, the fiscal-code
// check, the full key of a return (key 22 of the root table) and the name of the per-taxpayer XML copy.

#include <cstdint>
#include <string>
#include <string_view>

namespace xfr {

// The 17-character taxpayer key of a record header: fiscal code (16) + suffix (1), leading blanks removed,
// blank-padded and cut to 17.
std::string TaxpayerKey(std::string_view fiscal_code16, std::string_view suffix1);

// Valid when the first 16 characters, trimmed, are 11 characters starting with a digit (a company) or 16
// characters starting with anything else (a person).
bool IsValidFiscalCode(std::string_view taxpayer_key);

// DDMMYYYY -> YYYYMMDD; eight blanks stay eight blanks.
std::string YearFirstDate(std::string_view ddmmyyyy);

// The full key of a return: taxpayer key (17), the variant triple (t, i, r) and two zero integers in binary
// key form, a blank, both fiscal-year dates year first, the simulation mark, three zero integers: 51
// characters.
std::string FullReturnKey(std::string_view taxpayer_key, int16_t t, int16_t i, int16_t r,
                          std::string_view start_ddmmyyyy, std::string_view end_ddmmyyyy,
                          std::string_view simulation_mark);

// The file name of the per-taxpayer XML copy: the key + ".XML", blanks made "_". Empty when the key would
// leave its folder (a path separator, a drive colon or "..") or holds a control character: such a key names
// no file of ours.
std::string TaxpayerXmlName(std::string_view taxpayer_key);

}  // namespace xfr
