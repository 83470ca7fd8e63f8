/*
 * Builds or refreshes the front page of a return by carrying fields of the master record (table
 * 801) into the root (001) and control (088) records. Constant rows describe the copies, Apply
 * carries out one row, and the block methods of FrontPage combine rows with address splitting and
 * region lookup. CreateFrontPage runs the blocks unconditionally and adds defaults;
 * UpdateFrontPage runs mainly those the master record flags. Both need the master record already
 * in its area, load a buffer group, change it in memory, write it, and then clear its areas.
 */
#include "sections/return/front_page.h"

#include <algorithm>
#include <span>

#include "environment/text.h"

namespace xfr::sections {

// Compared with the whole first word, byte for byte, so abbreviations and spelling variants need
// entries of their own; \xC0 is the accented capital A in Latin-1. The longest entries have 9
// characters and fit the 10 of the street type field. Keep the array size equal to the number of
// words: a larger size would add empty entries.
const std::array<std::string_view, 47> kStreetTypeWords = {
    "VIALE",    "VIA",      "V.LE",     "CORSO",     "C.SO",     "PIAZZA",    "P.ZZA",     "LARGO",
    "V.",       "P.",       "CONTRADA", "C.DA",      "VICOLO",   "VIC.",      "LOCALITA'", "LOCALIT\xC0",
    "LOCALITA", "LOC.",     "STRADA",   "STR.",      "BANCHINA", "BIVIO",     "BORGATA",   "BORGO",
    "FOSSO",    "GALLERIA", "GIARDINI", "LUNGOMARE", "PARCO",    "PASSAGGIO", "PIAZZALE",  "PIAZZETTA",
    "PIAZZOLA", "PONTE",    "PONTILE",  "PORTICI",   "PORTO",    "RIALTO",    "RIO",       "RIVIERA",
    "ROTONDA",  "SALITA",   "SCALA",    "STAZIONE",  "TRAVERSA", "VARCO",     "VICO"};

// Peels a known street type off the front and a house number off the end; what remains is the
// street name. "VIA ROMA, 12" gives "VIA", "ROMA" and "12". "VIA 25 APRILE" gives "VIA" and "25
// APRILE" without a number, because only the last word is tested for digits.
AddressParts SplitAddress(std::string_view address, int max_number_length) {
  AddressParts parts;
  std::string s = TrimBlanks(address);
  const size_t first_blank = s.find(' ');
  // An address of one word has no type, even when the word is in the list: "VIA" alone becomes the
  // street name.
  if (first_blank != std::string::npos) {
    const std::string_view first_word = std::string_view(s).substr(0, first_blank);
    if (std::find(kStreetTypeWords.begin(), kStreetTypeWords.end(), first_word) != kStreetTypeWords.end()) {
      parts.street_type = std::string(first_word);
      s = s.substr(first_blank);
    }
  }
  // The cut above was made at the blank, not after it, so the rest still starts with one or more
  // blanks. They must go before the search for the last blank, or "VIA 10" would give a house
  // number and an empty name instead of the name "10".
  const std::string s0 = LTrim(s);
  std::string last_word;
  std::string name = s0;
  const size_t last_blank = s0.rfind(' ');
  if (last_blank != std::string::npos) {
    last_word = s0.substr(last_blank + 1);
    name = RTrim(std::string_view(s0).substr(0, last_blank));
  }
  const bool has_digit = std::any_of(last_word.begin(), last_word.end(), [](char c) { return c >= '0' && c <= '9'; });
  // One digit anywhere is enough, so "12/A" is a number. With a limit of 5, "12/BIS" has 6
  // characters and stays in the name whole rather than being cut. With a single remaining word,
  // last_word is empty and the name is kept as well.
  if (!has_digit || static_cast<int>(last_word.size()) > max_number_length) {
    name = s0;
  } else {
    parts.house_number = last_word;
  }
  // Drops the comma that separated name and number. It runs in both cases, so an address ending in
  // a comma loses it even without a house number; only one comma is removed.
  if (!name.empty() && name.back() == ',') name.pop_back();
  parts.street_name = std::move(name);
  return parts;
}

std::string ZeroPadded(std::string_view text, int digits) {
  // A missing value stays empty instead of turning into zeros, which would read as a real code.
  // Blanks are trimmed first so that they do not count towards the width.
  return NullText(text) ? std::string() : ZeroFilled(TrimBlanks(text), digits);
}

namespace {

constexpr int16_t kMasterTable = 801;
constexpr int16_t kControlTable = 88;
constexpr int16_t kSettingsTable = 70;

// The tables of a new return, in the order they are loaded, written and cleared.
constexpr std::array<const char*, 7> kCreationTables = {"001", "012", "019", "027", "035", "088", "450"};
// The blocks of an update write to these two tables only, so the other creation tables are neither
// loaded nor rewritten.
constexpr std::array<const char*, 2> kUpdateTables = {"001", "088"};

// A row has one conversion. kCasePreserved acts on the read, kInteger on the write, and the others
// on the text in between; Apply handles the three stages in that order.
enum class Conversion {
  kCopy,          // the text as read
  kXFlag,         // "X" when the source is "X", else empty
  kLeftTrimmed,   // leading blanks removed
  kInteger,       // the numeric value rounded half to even (a coded integer field)
  kZeroPadded3,   // ZeroPadded(3)
  kCasePreserved  // read with the master buffer's upper-casing off
};

constexpr bool N = true;   // numeric text field
constexpr bool T = false;  // plain text field

// One field carried from the master record: source position and length (N: read as numeric text), target
// position and length in the block's table, conversion and, for a coded field, its field number.
struct FieldCopy {
  // Positions advance by two for each character: the 16 characters at 6 end where position 38
  // begins (6 + 2 * 16). Use the same step when checking that a new row does not overlap its
  // neighbours.
  int source;
  int source_length;
  bool source_numeric;
  int target;
  int target_length;
  bool target_numeric;
  Conversion conversion = Conversion::kCopy;
  // 0 means a plain field; another value makes Apply use the coded-field setters.
  int coded_field = 0;
};

// A street address split into street type (10), street name (30) and house number (5) of table 001.
struct StreetAddress {
  int source;
  int source_length;
  int type_target;
  int name_target;
  int number_target;
};
// Both the limit given to SplitAddress and the width of the target field, so a number that is
// split off fits. Changing it moves the line between number and name.
constexpr int kHouseNumberLength = 5;

// Identity, creation only. Row 1 precedes the fiscal-year dates, rows 2 to 15 the blocks, 16 to 25 follow.
constexpr FieldCopy kIdentityRow1 = {72, 1, T, 298, 1, T, Conversion::kXFlag};
constexpr FieldCopy kIdentityRows2To15[] = {
    // 801 pos, len, N   001 pos, len, N   conversion              coded field
    {6, 16, T, 322, 16, T, Conversion::kLeftTrimmed},
    {38, 1, T, 146, 1, T},
    {76, 12, T, 198, 12, T},
    {100, 24, T, 376, 24, T},
    {148, 20, T, 424, 20, T},
    {188, 1, T, 464, 1, T, Conversion::kCopy, 40},
    {190, 8, N, 466, 8, N},
    {206, 4, T, 482, 4, T},
    {214, 28, T, 490, 28, T},
    {270, 2, T, 546, 2, T},
    {274, 11, N, 354, 11, N},
    {296, 2, N, 966, 2, T, Conversion::kInteger, 64},
    {514, 1, T, 810, 1, T},
    {516, 1, T, 812, 1, T},
};
constexpr FieldCopy kIdentityRows16To25[] = {
    {1076, 20, T, 1538, 20, T},
    {1116, 24, T, 1650, 24, T},
    {1164, 3, N, 1698, 3, N, Conversion::kZeroPadded3},
    {1242, 21, T, 1704, 21, T},
    {1284, 35, T, 1746, 35, T},
    {1170, 36, T, 1578, 36, T},
    {1354, 1, T, 1534, 1, T, Conversion::kXFlag},
    {1356, 1, T, 1536, 1, T, Conversion::kXFlag},
    {1358, 1, T, 1816, 1, T, Conversion::kXFlag},
    {1366, 1, T, 1818, 1, N, Conversion::kCopy, 95},
};

constexpr FieldCopy kFirstAddressHead[] = {
    {300, 8, N, 770, 8, N}, {316, 4, T, 184, 4, T}, {324, 28, T, 550, 28, T},
    {380, 2, T, 606, 2, T}, {384, 5, N, 610, 5, N},
};
// The parts lie next to each other: type at 620 (10 characters) ends at 640, name (30) at 700,
// number (5) at 710, where the tail row starts. The source text ends at 394 + 2 * 30 = 454, the
// source of that tail row.
constexpr StreetAddress kFirstStreet = {394, 30, 620, 640, 700};
constexpr FieldCopy kFirstAddressTail[] = {{454, 30, T, 710, 30, T}};

constexpr FieldCopy kBlockB[] = {
    {522, 8, N, 794, 8, N},
    {520, 1, N, 788, 1, N, Conversion::kCopy, 54},
    {538, 1, N, 790, 1, N, Conversion::kCopy, 55},
    {540, 1, T, 792, 1, T},
    {542, 1, N, 316, 1, N, Conversion::kCopy, 34},
    {1368, 1, T, 1908, 1, T},
    {1370, 3, N, 1912, 3, N},
};

// The row that fills 1034 supplies the province from which SecondAddress derives the region when
// the master record gives none.
constexpr FieldCopy kSecondAddressHead[] = {
    {544, 8, N, 1198, 8, N}, {560, 4, T, 970, 4, T},  {568, 28, T, 978, 28, T},
    {624, 2, T, 1034, 2, T}, {628, 5, N, 1038, 5, N},
};
constexpr StreetAddress kSecondStreet = {638, 30, 1048, 1068, 1128};
constexpr FieldCopy kSecondAddressTail[] = {{698, 30, T, 1138, 30, T}};

// The 50-character text keeps the case in which it arrives.
constexpr FieldCopy kBlockD[] = {
    {764, 4, N, 814, 4, N},
    {772, 10, N, 822, 10, N},
    {792, 12, N, 942, 12, N},
    {816, 50, T, 842, 50, T, Conversion::kCasePreserved},
};

// Municipality: code, name and province, from the block or (creation, no code) from the first address.
constexpr std::array<int, 3> kMunicipalitySources = {918, 926, 982};
// Runs parallel to kMunicipalitySources and kMunicipalityTargets: index 0 is the code, 1 the name,
// 2 the province. These are the positions kFirstAddressHead also reads.
constexpr std::array<int, 3> kFirstAddressMunicipality = {316, 324, 380};
// Source 0 is a placeholder. MunicipalityBlock fills it in on a copy of the row, and
// FrontPageFields skips it, so these rows must not go through ApplyAll as they stand.
constexpr FieldCopy kMunicipalityTargets[] = {{0, 4, T, 1298, 4, T}, {0, 28, T, 1306, 28, T}, {0, 2, T, 1362, 2, T}};
constexpr FieldCopy kMunicipalityTail[] = {{990, 4, T, 1366, 4, T}};

constexpr FieldCopy kBlockF[] = {
    {1000, 4, T, 1458, 4, T}, {1008, 28, T, 1466, 28, T}, {1064, 2, T, 1522, 2, T}, {1068, 4, T, 1526, 4, T}};

// Into the control record.
constexpr FieldCopy kControlFlags[] = {
    {1362, 1, T, 4828, 1, T, Conversion::kXFlag},
    {1364, 1, T, 5580, 1, T, Conversion::kXFlag},
};

// Blocks that an update applies when the master record flags them: an "X" at the position, or (the
// addresses) a date greater than 0.
constexpr int kFirstAddressDate = 300, kSecondAddressDate = 544;
// Each flag sits just before the first field of its block, for example 518 before 520 and 762
// before 764.
constexpr int kBlockBFlag = 518, kBlockDFlag = 762, kMunicipalityFlag = 916, kBlockFFlag = 998,
              kControlFlagsFlag = 1360;

// Fields of table 088 that a new return has ticked, by field number.
constexpr int kTickedFieldRanges[][2] = {{449, 473}, {476, 527}};
constexpr int kTickedPositions[] = {2494, 2528, 2534, 2540, 4646, 5826, 5900};
constexpr int kNewReturnTicks[] = {686, 706, 722};
// The two marked flags: source tick, control-record flag and its field number.
struct MarkedFlag {
  int source;
  int target;
  int field;
};
constexpr MarkedFlag kMarkedFlags[] = {{1376, 4684, 593}, {1378, 4686, 594}};
// Region number and description of table 001, from the master record's region or the province.
struct RegionRule {
  int source_region;
  int number_target;
  int description_target;
  int province_target;
};
// The province target must be a position that the same block has already written: 1034 comes from
// kSecondAddressHead, and 1362 in the next rule from kMunicipalityTargets.
constexpr RegionRule kSecondAddressRegion = {758, 1214, 1218, 1034};
constexpr RegionRule kMunicipalityRegion = {986, 1374, 1378, 1362};
// The new-return choices of table 088: five groups of three from 2320 (unless settings field 30 is 1),
// and two more groups, each position with its value.
constexpr int kFiveGroupsStart = 2320, kFiveGroupsPositions = 15;
constexpr std::pair<int, const char*> kNewReturnChoices[] = {{2314, " "}, {2316, " "}, {2318, "X"},
                                                             {6404, " "}, {6402, " "}, {6406, "X"}};
// Settings record 070: the choice read at 6 (coded field 30), the value at 1104 (coded field 34) copied
// into 088's coded field 857 at 6418.
constexpr int kSettingsChoicePos = 6, kSettingsChoiceField = 30;
constexpr int kSettingsCopyPos = 1104, kSettingsCopyField = 34, kControlCopyPos = 6418, kControlCopyField = 857;
// The periods of a new return (6, numeric): year and month.
constexpr int kFirstPeriodPos = 4804, kSecondPeriodPos = 4816;
// The control-record stamp: date (8, N), time (6, N), alias (10).
constexpr int kStampDatePos = 92, kStampTimePos = 108, kStampAliasPos = 120;
// The fiscal-year dates: 001 target, 801 source.
constexpr std::pair<int, int> kFiscalYearDates[] = {{266, 40}, {282, 56}};

// Carries one field from source to target: read, convert, write. The setter depends on the
// conversion first and on the coded field second.
void Apply(const FieldCopy& row, records::ClsRs& source, records::ClsRs& target) {
  std::string value;
  if (row.conversion == Conversion::kCasePreserved) {
    // Upper-casing is a setting of the buffer, not of one read, so the former value is put back;
    // otherwise later reads of the master record would keep their case too.
    const bool upper = source.UcaseString();
    source.SetUcaseString(false);
    value = source.CampoString(row.source, row.source_length, row.source_numeric);
    source.SetUcaseString(upper);
  } else {
    value = source.CampoString(row.source, row.source_length, row.source_numeric);
  }
  switch (row.conversion) {
    case Conversion::kXFlag: value = XFlag(value); break;
    case Conversion::kLeftTrimmed: value = LTrim(value); break;
    case Conversion::kZeroPadded3: value = ZeroPadded(value, 3); break;
    default: break;
  }
  // Tested before the coded field because a kInteger row has a coded field as well: the row for
  // 966 (field 64) would otherwise be stored as text.
  if (row.conversion == Conversion::kInteger) {
    target.SetCampoComboInteger(row.coded_field, row.target, ToInteger16(NumericValue(value)));
  } else if (row.coded_field != 0) {
    target.SetCampoComboString(row.coded_field, row.target, row.target_length, row.target_numeric, value);
  } else {
    target.SetCampoString(row.target, row.target_length, row.target_numeric, value);
  }
}

void ApplyAll(std::span<const FieldCopy> rows, records::ClsRs& source, records::ClsRs& target) {
  for (const FieldCopy& row : rows) Apply(row, source, target);
}

// The three targets are set on each call, even with empty parts, so that a type or number from the
// former address does not remain beside the new street name.
void ApplyStreet(const StreetAddress& street, records::ClsRs& source, records::ClsRs& target) {
  AddressParts parts = SplitAddress(source.CampoString(street.source, street.source_length), kHouseNumberLength);
  target.SetCampoString(street.type_target, 10, false, parts.street_type);
  target.SetCampoString(street.name_target, 30, false, parts.street_name);
  target.SetCampoString(street.number_target, kHouseNumberLength, false, parts.house_number);
}

// A region number above 0 in the master record wins; otherwise number and description both come
// from the province already in the root record. Call it after the rows that write that province.
void ApplyRegion(records::ClsRs& source, records::ClsRs& root, ReferenceLookup& reference, const RegionRule& rule) {
  const std::string region = source.CampoString(rule.source_region, 2, true);
  std::string number, description;
  if (NumericValue(region) > 0) {
    root.SetCampoString(rule.number_target, 2, true, ZeroPadded(region, 2));
    // The lookup uses the number as read back from the root record, so the description belongs to
    // the value actually held there. Region "5" is passed on as "05", not as read.
    description = reference.RegionDescription(root.CampoString(rule.number_target, 2, true));
  } else {
    reference.ProvinceRegion(root.CampoString(rule.province_target, 2), &number, &description);
    root.SetCampoString(rule.number_target, 2, true, number);
  }
  root.SetCampoString(rule.description_target, 40, false, description);
}

bool Ticked(records::ClsRs& source, int position) {
  return XFlag(source.CampoString(position, 1)) == "X";
}
bool Dated(records::ClsRs& source, int position) {
  return NumericValue(source.CampoString(position, 8, true)) > 0;
}

}  // namespace

// Lists the positions from the same constants the blocks use, so a row added to a listed array
// appears by itself, while a new array must be added here. The list can repeat a field: position
// 316 comes from the first address and again from the municipality fallback. Fields ticked by
// number through kTickedFieldRanges are not included.
std::vector<FrontPageField> FrontPageFields() {
  std::vector<FrontPageField> fields;
  auto copies = [&fields](std::span<const FieldCopy> rows, int16_t target_table) {
    for (const FieldCopy& row : rows) {
      // The municipality rows have no source of their own; both of their possible sources are
      // added further down.
      if (row.source != 0) fields.push_back({kMasterTable, row.source, row.source_length, 0});
      fields.push_back(
          {target_table, row.target, row.target_length, row.coded_field, row.conversion == Conversion::kInteger});
    }
  };
  copies(std::span(&kIdentityRow1, 1), kRootTable);
  for (auto rows : {std::span<const FieldCopy>(kIdentityRows2To15), std::span<const FieldCopy>(kIdentityRows16To25),
                    std::span<const FieldCopy>(kFirstAddressHead), std::span<const FieldCopy>(kFirstAddressTail),
                    std::span<const FieldCopy>(kBlockB), std::span<const FieldCopy>(kSecondAddressHead),
                    std::span<const FieldCopy>(kSecondAddressTail), std::span<const FieldCopy>(kBlockD),
                    std::span<const FieldCopy>(kMunicipalityTargets), std::span<const FieldCopy>(kMunicipalityTail),
                    std::span<const FieldCopy>(kBlockF)})
    copies(rows, kRootTable);
  copies(kControlFlags, kControlTable);
  for (const StreetAddress& s : {kFirstStreet, kSecondStreet}) {
    fields.push_back({kMasterTable, s.source, s.source_length, 0});
    fields.push_back({kRootTable, s.type_target, 10, 0});
    fields.push_back({kRootTable, s.name_target, 30, 0});
    fields.push_back({kRootTable, s.number_target, kHouseNumberLength, 0});
  }
  for (const RegionRule& r : {kSecondAddressRegion, kMunicipalityRegion}) {
    fields.push_back({kMasterTable, r.source_region, 2, 0});
    fields.push_back({kRootTable, r.number_target, 2, 0});
    fields.push_back({kRootTable, r.description_target, 40, 0});
  }
  // Creation may read either set, so both are listed, with the length taken from the target row at
  // the same index.
  for (size_t i = 0; i < kMunicipalitySources.size(); ++i) {
    fields.push_back({kMasterTable, kMunicipalitySources[i], kMunicipalityTargets[i].target_length, 0});
    fields.push_back({kMasterTable, kFirstAddressMunicipality[i], kMunicipalityTargets[i].target_length, 0});
  }
  for (auto [target, source] : kFiscalYearDates) {
    fields.push_back({kRootTable, target, 8, 0});
    fields.push_back({kMasterTable, source, 8, 0});
  }
  for (int flag : {kBlockBFlag, kBlockDFlag, kMunicipalityFlag, kBlockFFlag, kControlFlagsFlag})
    fields.push_back({kMasterTable, flag, 1, 0});
  for (int date : {kFirstAddressDate, kSecondAddressDate}) fields.push_back({kMasterTable, date, 8, 0});
  for (const MarkedFlag& m : kMarkedFlags) {
    fields.push_back({kMasterTable, m.source, 1, 0});
    fields.push_back({kControlTable, m.target, 1, m.field});
  }
  for (int p : kNewReturnTicks) fields.push_back({kControlTable, p, 1, 0});
  for (int p : kTickedPositions) fields.push_back({kControlTable, p, 1, 0});
  // Fifteen one-character positions, two apart: 2320 to 2348.
  for (int i = 0; i < kFiveGroupsPositions; ++i) fields.push_back({kControlTable, kFiveGroupsStart + 2 * i, 1, 0});
  for (auto [position, value] : kNewReturnChoices) fields.push_back({kControlTable, position, 1, 0});
  fields.push_back({kSettingsTable, kSettingsChoicePos, 2, kSettingsChoiceField, true});
  fields.push_back({kSettingsTable, kSettingsCopyPos, 2, kSettingsCopyField, true});
  fields.push_back({kControlTable, kControlCopyPos, 2, kControlCopyField, true});
  for (int p : {kFirstPeriodPos, kSecondPeriodPos}) fields.push_back({kControlTable, p, 6, 0});
  fields.push_back({kControlTable, kStampDatePos, 8, 0});
  fields.push_back({kControlTable, kStampTimePos, 6, 0});
  fields.push_back({kControlTable, kStampAliasPos, 10, 0});
  return fields;
}

FrontPage::FrontPage(records::TableAreas& areas, SectionRecords& records, Marks& marks, ReferenceLookup& reference,
                     RunFlags& flags, const CurrentUser& user, ReturnClock clock)
    : areas_(areas),
      records_(records),
      marks_(marks),
      reference_(reference),
      flags_(flags),
      user_(user),
      clock_(std::move(clock)) {}

void FrontPage::FiscalYearDates() {
  records::ClsRs& source = areas_.Buffer(kMasterTable);
  records::ClsRs& root = areas_.Buffer(kRootTable);
  // Dates the return already has are never overwritten. The master record carries them as day-month-year
  // text: read as text, so that the date write stores them year first, as the return's full key (which
  // the lookup builds year first) needs them.
  for (auto [target, from] : kFiscalYearDates) {
    std::string date = source.CampoString(from, 8);
    // An empty source date is skipped, so it cannot blank anything. The check on the target
    // matters on an update, where this method runs without a flag from the master record.
    if (NullText(root.CampoDate(target, 8)) && !NullText(date)) root.SetCampoDate(target, 8, date);
  }
}

void FrontPage::FirstAddress() {
  records::ClsRs& source = areas_.Buffer(kMasterTable);
  records::ClsRs& root = areas_.Buffer(kRootTable);
  ApplyAll(kFirstAddressHead, source, root);
  ApplyStreet(kFirstStreet, source, root);
  ApplyAll(kFirstAddressTail, source, root);
}

void FrontPage::BlockB() {
  ApplyAll(kBlockB, areas_.Buffer(kMasterTable), areas_.Buffer(kRootTable));
}

void FrontPage::SecondAddress() {
  records::ClsRs& source = areas_.Buffer(kMasterTable);
  records::ClsRs& root = areas_.Buffer(kRootTable);
  ApplyAll(kSecondAddressHead, source, root);
  ApplyStreet(kSecondStreet, source, root);
  ApplyAll(kSecondAddressTail, source, root);
  // Comes after the head rows, since the fallback reads the province they put at 1034.
  ApplyRegion(source, root, reference_, kSecondAddressRegion);
}

void FrontPage::BlockD() {
  ApplyAll(kBlockD, areas_.Buffer(kMasterTable), areas_.Buffer(kRootTable));
}

// Fills municipality, region and the tail field. Only a creation may borrow the municipality from
// the first address; an update copies the block as it is, even when its code is empty.
void FrontPage::MunicipalityBlock(bool creation) {
  records::ClsRs& source = areas_.Buffer(kMasterTable);
  records::ClsRs& root = areas_.Buffer(kRootTable);
  // The code alone decides for all three fields, so code, name and province come from one place
  // and are never mixed. A block with a name but no code is therefore passed over on creation.
  const bool from_first_address = creation && NullText(source.CampoString(kMunicipalitySources[0], 4));
  const std::array<int, 3>& sources = from_first_address ? kFirstAddressMunicipality : kMunicipalitySources;
  for (size_t i = 0; i < sources.size(); ++i) {
    // A copy, because the row is a shared constant and its source differs from call to call.
    FieldCopy row = kMunicipalityTargets[i];
    row.source = sources[i];
    Apply(row, source, root);
  }
  // The region number is still read from the municipality block (986) when the municipality came
  // from the first address. If it is not above 0, the province just written at 1362 decides.
  ApplyRegion(source, root, reference_, kMunicipalityRegion);
  ApplyAll(kMunicipalityTail, source, root);
}

void FrontPage::BlockF() {
  ApplyAll(kBlockF, areas_.Buffer(kMasterTable), areas_.Buffer(kRootTable));
}

void FrontPage::ControlFlags() {
  // These rows write "X" or an empty text, so an update can also remove a flag. MarkedFlags, by
  // contrast, only sets.
  ApplyAll(kControlFlags, areas_.Buffer(kMasterTable), areas_.Buffer(kControlTable));
}

void FrontPage::MarkedFlags() {
  records::ClsRs& source = areas_.Buffer(kMasterTable);
  records::ClsRs& control = areas_.Buffer(kControlTable);
  for (const MarkedFlag& flag : kMarkedFlags) {
    // An unticked source leaves the control record as it is: a flag set by an earlier transfer
    // survives.
    if (!Ticked(source, flag.source)) continue;
    control.SetCampoString(flag.target, 1, false, "X");
    marks_.MarkField(control, flag.field, false);
  }
}

// Gives the control record of a new return its initial ticks and choices, some depending on the
// settings record 070, which is loaded here for this purpose only. The table that was current on
// entry is restored at the end.
void FrontPage::NewReturnDefaults() {
  const int16_t previous = areas_.current_table();
  records_.LoadTableRecord(kSettingsTable);
  records::ClsRs& settings = areas_.Buffer(kSettingsTable);
  records::ClsRs& control = areas_.Buffer(kControlTable);
  // Every third field is ticked: 449, 452 and so on to 473 (9 fields), then 476 to 527 (18
  // fields). These go by field number, unlike the positions in the next loop.
  for (const auto& range : kTickedFieldRanges)
    for (int field = range[0]; field <= range[1]; field += 3) areas_.SetFieldText(kControlTable, field, "X");
  for (int position : kTickedPositions) control.SetCampoString(position, 1, false, "X");
  // With choice 1 the five groups keep what the loaded record holds. Otherwise the third of each
  // group is selected: index 2 is position 2324, index 14 is 2348.
  if (settings.CampoComboInteger(kSettingsChoiceField, kSettingsChoicePos) != 1) {
    // Five groups of three choices, each set to its third.
    for (int i = 0; i < kFiveGroupsPositions; ++i)
      control.SetCampoString(kFiveGroupsStart + 2 * i, 1, false, i % 3 == 2 ? "X" : " ");
  }
  for (auto [position, value] : kNewReturnChoices) control.SetCampoString(position, 1, false, value);
  // Has to happen before the settings area is cleared below.
  control.SetCampoComboInteger(kControlCopyField, kControlCopyPos,
                               settings.CampoComboInteger(kSettingsCopyField, kSettingsCopyPos));
  // The settings record is only read: it must never reach the write of the group.
  areas_.ClearRecord(kSettingsTable);
  areas_.ClearPosition(kSettingsTable);
  areas_.SetCurrentTable(previous);
}

void FrontPage::StampControlRecord() {
  records::ClsRs& control = areas_.Buffer(kControlTable);
  // One reading serves date and time, so both describe the same moment even around midnight. 5
  // March 2022 at 09:07:04 is stamped as "05032022" and "090704".
  const platform::LocalTime now = clock_();
  control.SetCampoString(kStampDatePos, 8, true, ZeroPad(now.day, 2) + ZeroPad(now.month, 2) + ZeroPad(now.year, 4));
  control.SetCampoString(kStampTimePos, 6, true,
                         ZeroPad(now.hour, 2) + ZeroPad(now.minute, 2) + ZeroPad(now.second, 2));
  control.SetCampoString(kStampAliasPos, 10, false, user_.Alias);
}

// Creates the front page in one pass: the root record first, then the control record, then a
// single write of the group. The master record is not part of the group, so it is neither loaded
// nor cleared here.
void FrontPage::CreateFrontPage() {
  // Starts from an empty group, so that tables registered by earlier work are not loaded and
  // written along with these.
  records_.ClearBufferGroup();
  for (const char* table : kCreationTables) records_.AddToBufferGroup(table);
  records_.LoadBufferGroup();
  areas_.SetCurrentTable(kRootTable);
  flags_.ForceData = false;

  records::ClsRs& source = areas_.Buffer(kMasterTable);
  records::ClsRs& root = areas_.Buffer(kRootTable);
  Apply(kIdentityRow1, source, root);
  FiscalYearDates();
  ApplyAll(kIdentityRows2To15, source, root);
  FirstAddress();
  BlockB();
  SecondAddress();
  BlockD();
  // True allows the fallback to the first address when the block has no code.
  MunicipalityBlock(true);
  BlockF();
  ApplyAll(kIdentityRows16To25, source, root);

  areas_.SetCurrentTable(kControlTable);
  ControlFlags();
  MarkedFlags();
  records::ClsRs& control = areas_.Buffer(kControlTable);
  for (int position : kNewReturnTicks) control.SetCampoString(position, 1, false, "X");
  NewReturnDefaults();
  // Year followed by month, six digits: a year of 2021 gives "202101" here, and the second period
  // ends in "06" for June.
  control.SetCampoString(kFirstPeriodPos, 6, true, std::string(kFiscalYear) + "01");
  control.SetCampoString(kSecondPeriodPos, 6, true, std::string(kTaxYear) + "06");
  StampControlRecord();

  records_.WriteBufferGroup();
  // Only after the write, since the group is written from these areas. std::stoi reads base 10 by
  // default, so "012" is table 12 and not an octal number.
  for (const char* table : kCreationTables) areas_.ClearArea(static_cast<int16_t>(std::stoi(table)));
}

// Refreshes an existing return. The identity rows and the new-return defaults are left out, so
// what the return holds there stays as it is.
void FrontPage::UpdateFrontPage() {
  records_.ClearBufferGroup();
  for (const char* table : kUpdateTables) records_.AddToBufferGroup(table);
  records_.LoadBufferGroup();
  areas_.SetCurrentTable(kRootTable);
  flags_.ForceData = false;

  records::ClsRs& source = areas_.Buffer(kMasterTable);
  FiscalYearDates();
  // For the two addresses the date that opens the block serves as its flag; the other blocks have
  // a tick of their own.
  if (Dated(source, kFirstAddressDate)) FirstAddress();
  if (Ticked(source, kBlockBFlag)) BlockB();
  if (Dated(source, kSecondAddressDate)) SecondAddress();
  if (Ticked(source, kBlockDFlag)) BlockD();
  if (Ticked(source, kMunicipalityFlag)) MunicipalityBlock(false);
  if (Ticked(source, kBlockFFlag)) BlockF();
  if (Ticked(source, kControlFlagsFlag)) {
    areas_.SetCurrentTable(kControlTable);
    ControlFlags();
  }
  // Needs no block flag, because each marked flag has its own tick in the master record.
  MarkedFlags();
  // Stamped on each update, even when no block was applied.
  StampControlRecord();

  records_.WriteBufferGroup();
  for (const char* table : kUpdateTables) areas_.ClearArea(static_cast<int16_t>(std::stoi(table)));
}

}  // namespace xfr::sections
