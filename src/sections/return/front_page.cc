#include "sections/return/front_page.h"

#include <algorithm>
#include <span>

#include "environment/text.h"

namespace xfr::sections {

const std::array<std::string_view, 47> kStreetTypeWords = {
    "VIALE",    "VIA",      "V.LE",     "CORSO",     "C.SO",     "PIAZZA",    "P.ZZA",     "LARGO",
    "V.",       "P.",       "CONTRADA", "C.DA",      "VICOLO",   "VIC.",      "LOCALITA'", "LOCALIT\xC0",
    "LOCALITA", "LOC.",     "STRADA",   "STR.",      "BANCHINA", "BIVIO",     "BORGATA",   "BORGO",
    "FOSSO",    "GALLERIA", "GIARDINI", "LUNGOMARE", "PARCO",    "PASSAGGIO", "PIAZZALE",  "PIAZZETTA",
    "PIAZZOLA", "PONTE",    "PONTILE",  "PORTICI",   "PORTO",    "RIALTO",    "RIO",       "RIVIERA",
    "ROTONDA",  "SALITA",   "SCALA",    "STAZIONE",  "TRAVERSA", "VARCO",     "VICO"};

AddressParts SplitAddress(std::string_view address, int max_number_length) {
  AddressParts parts;
  std::string s = TrimBlanks(address);
  const size_t first_blank = s.find(' ');
  if (first_blank != std::string::npos) {
    const std::string_view first_word = std::string_view(s).substr(0, first_blank);
    if (std::find(kStreetTypeWords.begin(), kStreetTypeWords.end(), first_word) != kStreetTypeWords.end()) {
      parts.street_type = std::string(first_word);
      s = s.substr(first_blank);
    }
  }
  const std::string s0 = LTrim(s);
  std::string last_word;
  std::string name = s0;
  const size_t last_blank = s0.rfind(' ');
  if (last_blank != std::string::npos) {
    last_word = s0.substr(last_blank + 1);
    name = RTrim(std::string_view(s0).substr(0, last_blank));
  }
  const bool has_digit = std::any_of(last_word.begin(), last_word.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (!has_digit || static_cast<int>(last_word.size()) > max_number_length) {
    name = s0;
  } else {
    parts.house_number = last_word;
  }
  if (!name.empty() && name.back() == ',') name.pop_back();
  parts.street_name = std::move(name);
  return parts;
}

std::string ZeroPadded(std::string_view text, int digits) {
  if (NullText(text)) return std::string();
  const std::string padded = std::string(static_cast<size_t>(digits), '0') + TrimBlanks(text);
  return padded.substr(padded.size() - static_cast<size_t>(digits));
}

namespace {

constexpr int16_t kMasterTable = 801;
constexpr int16_t kControlTable = 88;
constexpr int16_t kSettingsTable = 70;

// The tables of a new return, in the order they are loaded, written and cleared.
constexpr std::array<const char*, 7> kCreationTables = {"001", "012", "019", "027", "035", "088", "450"};
constexpr std::array<const char*, 2> kUpdateTables = {"001", "088"};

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
  int source;
  int source_length;
  bool source_numeric;
  int target;
  int target_length;
  bool target_numeric;
  Conversion conversion = Conversion::kCopy;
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
constexpr std::array<int, 3> kFirstAddressMunicipality = {316, 324, 380};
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
constexpr int kBlockBFlag = 518, kBlockDFlag = 762, kMunicipalityFlag = 916, kBlockFFlag = 998,
              kControlFlagsFlag = 1360;

// Fields of table 088 that a new return has ticked, by field number.
constexpr int kTickedFieldRanges[][2] = {{449, 473}, {476, 527}};
constexpr int kTickedPositions[] = {2494, 2528, 2534, 2540, 4646, 5826, 5900};
constexpr int kNewReturnTicks[] = {686, 706, 722};

void Apply(const FieldCopy& row, records::ClsRs& source, records::ClsRs& target) {
  std::string value;
  if (row.conversion == Conversion::kCasePreserved) {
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

void ApplyStreet(const StreetAddress& street, records::ClsRs& source, records::ClsRs& target) {
  AddressParts parts = SplitAddress(source.CampoString(street.source, street.source_length), kHouseNumberLength);
  target.SetCampoString(street.type_target, 10, false, parts.street_type);
  target.SetCampoString(street.name_target, 30, false, parts.street_name);
  target.SetCampoString(street.number_target, kHouseNumberLength, false, parts.house_number);
}

bool Ticked(records::ClsRs& source, int position) {
  return XFlag(source.CampoString(position, 1)) == "X";
}
bool Dated(records::ClsRs& source, int position) {
  return NumericValue(source.CampoString(position, 8, true)) > 0;
}

}  // namespace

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
  for (auto [target, from] : {std::pair{266, 40}, std::pair{282, 56}}) {
    std::string date = source.CampoString(from, 8);
    if (NullText(root.CampoDate(target, 8)) && !NullText(date)) root.SetCampoDate(target, 8, date);
  }
}

void FrontPage::Region(int source_region, int number_target, int description_target, int province_target) {
  records::ClsRs& source = areas_.Buffer(kMasterTable);
  records::ClsRs& root = areas_.Buffer(kRootTable);
  const std::string region = source.CampoString(source_region, 2, true);
  std::string number, description;
  if (NumericValue(region) > 0) {
    root.SetCampoString(number_target, 2, true, ZeroPadded(region, 2));
    description = reference_.RegionDescription(root.CampoString(number_target, 2, true));
  } else {
    reference_.ProvinceRegion(root.CampoString(province_target, 2), &number, &description);
    root.SetCampoString(number_target, 2, true, number);
  }
  root.SetCampoString(description_target, 40, false, description);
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
  Region(758, 1214, 1218, 1034);
}

void FrontPage::BlockD() {
  ApplyAll(kBlockD, areas_.Buffer(kMasterTable), areas_.Buffer(kRootTable));
}

void FrontPage::MunicipalityBlock(bool creation) {
  records::ClsRs& source = areas_.Buffer(kMasterTable);
  records::ClsRs& root = areas_.Buffer(kRootTable);
  const bool from_first_address = creation && NullText(source.CampoString(kMunicipalitySources[0], 4));
  const std::array<int, 3>& sources = from_first_address ? kFirstAddressMunicipality : kMunicipalitySources;
  for (size_t i = 0; i < sources.size(); ++i) {
    FieldCopy row = kMunicipalityTargets[i];
    row.source = sources[i];
    Apply(row, source, root);
  }
  Region(986, 1374, 1378, 1362);
  ApplyAll(kMunicipalityTail, source, root);
}

void FrontPage::BlockF() {
  ApplyAll(kBlockF, areas_.Buffer(kMasterTable), areas_.Buffer(kRootTable));
}

void FrontPage::ControlFlags() {
  ApplyAll(kControlFlags, areas_.Buffer(kMasterTable), areas_.Buffer(kControlTable));
}

void FrontPage::MarkedFlags() {
  records::ClsRs& source = areas_.Buffer(kMasterTable);
  records::ClsRs& control = areas_.Buffer(kControlTable);
  for (auto [flag, target, field] : {std::tuple{1376, 4684, 593}, std::tuple{1378, 4686, 594}}) {
    if (!Ticked(source, flag)) continue;
    control.SetCampoString(target, 1, false, "X");
    marks_.MarkField(control, field, false);
  }
}

void FrontPage::NewReturnDefaults() {
  const int16_t previous = areas_.current_table();
  records_.LoadTableRecord(kSettingsTable);
  records::ClsRs& settings = areas_.Buffer(kSettingsTable);
  records::ClsRs& control = areas_.Buffer(kControlTable);
  for (const auto& range : kTickedFieldRanges)
    for (int field = range[0]; field <= range[1]; field += 3) areas_.SetFieldText(kControlTable, field, "X");
  for (int position : kTickedPositions) control.SetCampoString(position, 1, false, "X");
  if (settings.CampoComboInteger(30, 6) != 1) {
    // Five groups of three choices, each set to its third.
    for (int i = 0; i < 15; ++i) control.SetCampoString(2320 + 2 * i, 1, false, i % 3 == 2 ? "X" : " ");
  }
  for (auto [position, value] : {std::pair{2314, " "}, std::pair{2316, " "}, std::pair{2318, "X"}, std::pair{6404, " "},
                                 std::pair{6402, " "}, std::pair{6406, "X"}})
    control.SetCampoString(position, 1, false, value);
  control.SetCampoComboInteger(857, 6418, settings.CampoComboInteger(34, 1104));
  // The settings record is only read: it must never reach the write of the group.
  areas_.ClearRecord(kSettingsTable);
  areas_.ClearPosition(kSettingsTable);
  areas_.SetCurrentTable(previous);
}

void FrontPage::StampControlRecord() {
  records::ClsRs& control = areas_.Buffer(kControlTable);
  const platform::LocalTime now = clock_();
  control.SetCampoString(92, 8, true, ZeroPad(now.day, 2) + ZeroPad(now.month, 2) + ZeroPad(now.year, 4));
  control.SetCampoString(108, 6, true, ZeroPad(now.hour, 2) + ZeroPad(now.minute, 2) + ZeroPad(now.second, 2));
  control.SetCampoString(120, 10, false, user_.Alias);
}

void FrontPage::CreateFrontPage() {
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
  MunicipalityBlock(true);
  BlockF();
  ApplyAll(kIdentityRows16To25, source, root);

  areas_.SetCurrentTable(kControlTable);
  ControlFlags();
  MarkedFlags();
  records::ClsRs& control = areas_.Buffer(kControlTable);
  for (int position : kNewReturnTicks) control.SetCampoString(position, 1, false, "X");
  NewReturnDefaults();
  control.SetCampoString(4804, 6, true, std::string(kFiscalYear) + "01");
  control.SetCampoString(4816, 6, true, std::string(kTaxYear) + "06");
  StampControlRecord();

  records_.WriteBufferGroup();
  for (const char* table : kCreationTables) areas_.ClearArea(static_cast<int16_t>(std::stoi(table)));
}

void FrontPage::UpdateFrontPage() {
  records_.ClearBufferGroup();
  for (const char* table : kUpdateTables) records_.AddToBufferGroup(table);
  records_.LoadBufferGroup();
  areas_.SetCurrentTable(kRootTable);
  flags_.ForceData = false;

  records::ClsRs& source = areas_.Buffer(kMasterTable);
  FiscalYearDates();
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
  MarkedFlags();
  StampControlRecord();

  records_.WriteBufferGroup();
  for (const char* table : kUpdateTables) areas_.ClearArea(static_cast<int16_t>(std::stoi(table)));
}

}  // namespace xfr::sections
