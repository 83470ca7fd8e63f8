/*
 * Rebuilds a record's derived fields from other fields of the same record, and lists the positions
 * this involves. PreWrite picks the work by table number: three tables have a function of their
 * own, three get a composite key, and the others are looked up in a list of plain copies. The key
 * layouts are data, one row per part, and the order of the rows is the order of the parts in the
 * key. PreWriteFields walks the same rows, so a changed layout reaches both the writing and the
 * position checks.
 */
#include "sections/return/pre_write.h"

#include <string>

#include "environment/run_context.h"
#include "environment/text.h"

namespace xfr::sections {
namespace {

// How one part of a composite key is put in its place.
enum class Fill { kAsRead, kLeft, kRight, kZero };

// The widths of a table's parts add up to the length PreWrite gives the key field, 58 for table
// 025 and 52 for 026. A changed width needs that number changed too, there and in PreWriteFields.
struct KeyPart {
  int position;
  int length;   // characters read (2 for a coded integer)
  Fill fill;
  int width;    // characters in the key
  // When set, the part is read as a number and printed in decimal, so `length` has no say in the
  // read and serves only PreWriteFields.
  bool coded_integer = false;
};

// Table 025, key at 46 (58 characters).
constexpr KeyPart kKey025[] = {
    {162, 4, Fill::kLeft, 4},   {170, 1, Fill::kAsRead, 1}, {172, 10, Fill::kRight, 10}, {192, 4, Fill::kLeft, 4},
    {368, 3, Fill::kLeft, 3},   {374, 5, Fill::kLeft, 5},   {384, 7, Fill::kLeft, 7},    {398, 4, Fill::kLeft, 4},
    {434, 4, Fill::kLeft, 4},   {406, 10, Fill::kLeft, 10}, {426, 4, Fill::kZero, 4},    {620, 2, Fill::kLeft, 2, true},
};
// Table 026, key at 46 (52 characters).
constexpr KeyPart kKey026[] = {
    {150, 4, Fill::kLeft, 4},  {158, 1, Fill::kAsRead, 1}, {160, 3, Fill::kAsRead, 3}, {166, 2, Fill::kLeft, 2},
    {170, 3, Fill::kRight, 3}, {176, 5, Fill::kRight, 5},  {186, 5, Fill::kRight, 5},  {196, 4, Fill::kRight, 4},
    {204, 10, Fill::kRight, 10}, {224, 4, Fill::kZero, 4}, {232, 4, Fill::kLeft, 4},   {256, 7, Fill::kLeft, 7},
};

// Table 038, key at 60 (68 characters): text, a coded integer as its two bytes, or a date turned year-first.
enum class Part38 { kText, kTwoBytes, kYearFirst };
struct KeyPart38 {
  int position;
  int length;
  Part38 kind;
};
constexpr KeyPart38 kKey038[] = {
    {382, 1, Part38::kText},      {384, 4, Part38::kText},     {392, 1, Part38::kText}, {464, 2, Part38::kTwoBytes},
    {468, 3, Part38::kText},      {474, 5, Part38::kText},     {484, 5, Part38::kText}, {494, 4, Part38::kText},
    {502, 4, Part38::kText},      {648, 8, Part38::kYearFirst}, {664, 9, Part38::kText}, {682, 2, Part38::kText},
    {510, 1, Part38::kText},      {512, 8, Part38::kYearFirst}, {528, 2, Part38::kTwoBytes}, {532, 6, Part38::kText},
    {544, 3, Part38::kText},
};
// Key038 takes these in turn, one for each kTwoBytes part, so they must stand in the order of
// those parts in kKey038.
constexpr int kKey038Ip[] = {33, 41};  // coded fields at 464 and 528

struct Copied {
  int16_t table;
  int from, from_length, to, to_length;
};
// No target reaches into its source: in table 048 the 16 characters at 46 take 32 units and end at
// 78, where the source begins.
constexpr Copied kCopied[] = {
    {48, 78, 16, 46, 16}, {49, 136, 16, 52, 16}, {65, 80, 16, 44, 16}, {83, 92, 16, 52, 16},
    {84, 92, 16, 52, 16}, {85, 84, 16, 44, 16},  {97, 180, 60, 56, 60},
};

// Cuts as well as pads: "AB" to 4 gives "AB  ", "ABCDE" to 4 gives "ABCD".
std::string LeftAligned(std::string text, int n) {
  text.resize(static_cast<size_t>(n), ' ');
  return text;
}

// The n pads in front make the string at least n long, so the subtraction cannot go below zero.
// "5" with n = 4 and '0' becomes "00005", then "0005"; a longer text keeps its last n characters.
std::string RightAligned(const std::string& text, int n, char pad) {
  std::string padded = std::string(static_cast<size_t>(n), pad) + text;
  return padded.substr(padded.size() - static_cast<size_t>(n));
}

// The 16-bit integer as two characters, low byte first.
std::string TwoBytes(int16_t value) {
  // Unsigned first, so that shifting a negative value brings in zeros and not its sign bit.
  const auto bits = static_cast<uint16_t>(value);
  return {static_cast<char>(bits & 0xff), static_cast<char>(bits >> 8)};
}

// DDMMYYYY to YYYYMMDD.
std::string YearFirst(const std::string& date) {
  // Brought to exactly eight characters, since substr throws when its start lies past the end.
  // 31122021 becomes 20211231; a blank date stays eight blanks.
  std::string d = LeftAligned(date, 8);
  return d.substr(4, 4) + d.substr(2, 2) + d.substr(0, 2);
}

// Text reads turn NULs into blanks, which is the cleaning every key part gets first.
std::string CompositeKey(const records::ClsRs& rs, const KeyPart* parts, size_t count, int ip_of_integer) {
  std::string key;
  for (size_t i = 0; i < count; ++i) {
    const KeyPart& p = parts[i];
    // Only a coded part uses ip_of_integer; table 026 has none, so the 0 passed for it is never
    // read.
    std::string text = p.coded_integer ? std::to_string(rs.CampoComboInteger(ip_of_integer, p.position))
                                       : rs.CampoString(p.position, p.length);
    // Inner blanks go too, before the alignment: " 1 2 3 " in a kRight part of 10 gives seven
    // blanks and "123". A kAsRead part keeps its blanks where they stand.
    if (p.fill != Fill::kAsRead) text = RemoveBlanks(text);
    switch (p.fill) {
      case Fill::kAsRead:
      case Fill::kLeft: key += LeftAligned(text, p.width); break;
      case Fill::kRight: key += RightAligned(text, p.width, ' '); break;
      case Fill::kZero: key += RightAligned(text, p.width, '0'); break;
    }
  }
  return key;
}

std::string Key038(const records::ClsRs& rs) {
  std::string key;
  int coded = 0;
  for (const KeyPart38& p : kKey038) {
    switch (p.kind) {
      case Part38::kText: key += rs.CampoString(p.position, p.length); break;
      case Part38::kTwoBytes: key += TwoBytes(rs.CampoComboInteger(kKey038Ip[coded++], p.position)); break;
      case Part38::kYearFirst: key += YearFirst(rs.CampoString(p.position, p.length, true)); break;
    }
  }
  return key;
}

void Table001(records::ClsRs& rs) {
  rs.SetCampoString(32, 40, false, RTrim(rs.CampoString(376, 24)) + " " + rs.CampoString(424, 20));
  rs.SetCampoString(112, 17, false, rs.CampoString(322, 16) + rs.CampoString(146, 1));
}

void Table011(records::ClsRs& rs) {
  const int16_t kind = rs.CampoComboInteger(14, 76);
  // Both marks are written whatever the kind, so one left from an earlier kind is blanked.
  rs.SetCampoString(58, 1, false, kind == 1 ? "X" : "");
  rs.SetCampoString(66, 1, false, kind == 4 ? "X" : "");
}

void Table221(records::ClsRs& rs) {
  // The parts can come to 28 + 1 + 20 = 49 characters, of which the first 40 are kept.
  rs.SetCampoString(50, 40, false, LeftAligned(RTrim(rs.CampoString(8832, 28)) + " " + rs.CampoString(8888, 20), 40));
  const std::string code = rs.CampoString(8800, 16);
  const std::string source = NullText(code) ? rs.CampoString(1072, 22) : code;
  rs.SetCampoString(130, 22, false, LeftAligned(RTrim(source), 22));
  rs.SetCampoString(184, 4, true, kFiscalYear);
  rs.SetCampoString(204, 2, false, rs.CampoString(5546, 2));
}

}  // namespace

void PreWrite(int16_t table, records::ClsRs& rs) {
  switch (table) {
    case 1: Table001(rs); return;
    case 11: Table011(rs); return;
    case 25: rs.SetCampoString(46, 58, false, CompositeKey(rs, kKey025, std::size(kKey025), 36)); return;
    case 26: rs.SetCampoString(46, 52, false, CompositeKey(rs, kKey026, std::size(kKey026), 0)); return;
    case 38: rs.SetCampoString(60, 68, false, Key038(rs)); return;
    case 221: Table221(rs); return;
    default: break;
  }
  // Only tables without a case above get here; for one that is not in the list either, nothing is
  // set.
  for (const Copied& c : kCopied) {
    if (c.table == table) rs.SetCampoString(c.to, c.to_length, false, rs.CampoString(c.from, c.from_length));
  }
}

std::vector<PreWriteField> PreWriteFields() {
  // The fields used by Table001, Table011 and Table221 and the three key targets are repeated by
  // hand: a position added there is checked only once it is entered here too.
  std::vector<PreWriteField> fields = {
      {1, 32, 40},   {1, 376, 24},  {1, 424, 20},  {1, 112, 17},   {1, 322, 16},   {1, 146, 1},
      {11, 76, 2},   {11, 58, 1},   {11, 66, 1},   {25, 46, 58},   {26, 46, 52},   {38, 60, 68},
      {221, 50, 40}, {221, 8832, 28}, {221, 8888, 20}, {221, 130, 22}, {221, 8800, 16}, {221, 1072, 22},
      {221, 184, 4}, {221, 204, 2},  {221, 5546, 2},
  };
  for (const KeyPart& p : kKey025) fields.push_back({25, p.position, p.length});
  for (const KeyPart& p : kKey026) fields.push_back({26, p.position, p.length});
  for (const KeyPart38& p : kKey038) fields.push_back({38, p.position, p.length});
  for (const Copied& c : kCopied) {
    fields.push_back({c.table, c.from, c.from_length});
    fields.push_back({c.table, c.to, c.to_length});
  }
  return fields;
}

}  // namespace xfr::sections
