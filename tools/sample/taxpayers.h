#pragma once
// The invented clients of a sample export: who they are, where they live, and which input files carry
// records for them. Taxpayer i is the same for a given seed whatever files are written.

#include <cstdint>
#include <string>
#include <vector>

#include "sample/fiscal_code.h"

namespace xfr::sample {

struct Place {
  const char* code;      // cadastral code of the municipality
  const char* name;
  const char* province;  // sigla
  const char* postcode;
  const char* region;    // ISTAT region number, two digits
};

// What makes a taxpayer's records wrong on purpose, so that a run shows its refusals.
enum class Fault {
  kNone,
  kBadFiscalCode,  // report code 3
  kKindSeven,      // report code 10
  kBlankKey,       // the record is skipped without a line
  kLetterKind,     // a non-digit kind counts as 0
};

struct Supplier {
  std::string code;  // 16 characters
  std::string name;
};

struct Building {
  std::string code;  // 16 characters
  std::string name;
  const Place* place = nullptr;
  bool in_first_file = true;  // false: only its suppliers arrive, the building row is made bare
  std::vector<Supplier> suppliers;
};

struct Taxpayer {
  int index = 0;
  bool company = false;
  PersonIdentity person;      // for a company: the legal representative
  std::string company_name;   // empty for a person
  std::string fiscal_code;    // 16 characters, blank padded (what position 6 carries)
  char suffix = ' ';
  std::string year_start;     // DDMMYYYY or 8 blanks
  std::string year_end;
  char simulation = ' ';
  char kind = '0';
  Fault fault = Fault::kNone;
  const Place* birthplace = nullptr;
  const Place* residence = nullptr;
  const Place* domicile = nullptr;
  std::string street;          // first address, as the accounting program writes it (split by the program)
  std::string second_street;
  std::string email;           // mixed case: the program keeps its case
  bool writes_xml = false;     // a per-taxpayer XML file accompanies the master record
  bool in_master_file = true;  // false: only section records (report code 5)
  // Rows per input table 802 ... 819 (index = position in kInputFiles); 0 = no record.
  int rows[15] = {};
  std::vector<Building> buildings;

  // Fiscal code and suffix as the 17-character taxpayer key, built by the program's own rule.
  std::string Key() const;
  // The name of the per-taxpayer XML file, by the program's own rule ("<key>.XML", blanks as "_").
  std::string XmlFileName() const;
};

// Taxpayer `index` (from 0) of the export made with `seed`; `fault_percent` of them carry a fault.
Taxpayer MakeTaxpayer(uint64_t seed, int index, int fault_percent);

// The municipalities the generator uses (real cadastral codes, postcodes and regions).
const std::vector<Place>& Places();

}  // namespace xfr::sample
