#pragma once
// The front page of a return (FRONTE): the taxpayer's master record of "740-ANA" (table 801) carried into
// the return's root table 001 (identity, addresses, municipalities, regions) and control record 088
// (options, flags, stamps). Creation fills everything for a new return; update applies only the blocks that
// the master record flags as changed and never touches the identity of an existing return.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "environment/run_context.h"
#include "records/table_areas.h"
#include "sections/business/marks.h"
#include "sections/return/declaration_type.h"
#include "sections/return/section_records.h"

namespace xfr::sections {

// The regions and provinces of the suite's reference database. Texts are Windows-1252; a value that is not
// found (or a lookup that cannot run) gives empty texts.
class ReferenceLookup {
 public:
  virtual ~ReferenceLookup() = default;
  // The description of the region with that number.
  virtual std::string RegionDescription(const std::string& region_number) = 0;
  // The region number of the province and the description of its linked region.
  virtual void ProvinceRegion(const std::string& province_code, std::string* region_number,
                              std::string* description) = 0;
};

// The words that open a street address, in the order they are tried ("LOCALITÀ" is Windows-1252).
extern const std::array<std::string_view, 47> kStreetTypeWords;

struct AddressParts {
  std::string street_type;
  std::string street_name;
  std::string house_number;
};
// Splits a street address into its street type (a word of kStreetTypeWords, matched exactly), street name
// and house number (the last word when it holds a digit and has at most `max_number_length` characters).
AddressParts SplitAddress(std::string_view address, int max_number_length);

// The "zero-padded" conversion: empty for a null text, else the trimmed text left-padded with zeros and cut
// to its rightmost `digits` characters ("5" gives "05").
std::string ZeroPadded(std::string_view text, int digits);

// A field the front page reads or writes by position, for the checks of its positions against the table
// layouts: table, position (two units per character), length, and the field number when the front page
// names it (a coded field or a marked one; 0 otherwise), and whether it is a binary integer (else text).
struct FrontPageField {
  int16_t table;
  int position;
  int length;
  int field;
  bool integer = false;
};
std::vector<FrontPageField> FrontPageFields();

class FrontPage {
 public:
  FrontPage(records::TableAreas& areas, SectionRecords& records, Marks& marks, ReferenceLookup& reference,
            RunFlags& flags, const CurrentUser& user, ReturnClock clock);

  // A new return: the driver has given table 001 the return's key, locked it and set buffer state 1. Writes
  // tables 001, 012, 019, 027, 035, 088 and 450 and leaves their areas cleared.
  void CreateFrontPage();
  // An existing, open, locked return in buffer state 2: applies the flagged blocks, the marked flags and the
  // fiscal-year dates, stamps and writes 001 and 088, and leaves both areas cleared.
  void UpdateFrontPage();
  // Today's date (DDMMYYYY) into 088 position 92, the time (HHMMSS) into 108 and the current user's alias
  // into 120; also used by the driver before it writes the control record after a section.
  void StampControlRecord();

 private:
  void FiscalYearDates();
  void FirstAddress();
  void BlockB();
  void SecondAddress();
  void BlockD();
  void MunicipalityBlock(bool creation);
  void BlockF();
  void ControlFlags();
  void MarkedFlags();
  void NewReturnDefaults();

  records::TableAreas& areas_;
  SectionRecords& records_;
  Marks& marks_;
  ReferenceLookup& reference_;
  RunFlags& flags_;
  const CurrentUser& user_;
  ReturnClock clock_;
};

}  // namespace xfr::sections
