#include "sample/sample_records.h"

#include <algorithm>

#include "run/input_files.h"
#include "sample/sample_random.h"

namespace xfr::sample {
namespace {

constexpr uint64_t kRecordStream = 2;
constexpr int kHeaderEnd = 76;  // positions 0-75 are the header every input table shares

const char* const kWords[] = {"ALFA", "BETA", "NORD", "SUD", "CENTRO", "SERVIZI", "ATTIVITA", "CODICE",
                              "GENERALE", "LOCALE", "ORDINARIO", "SPECIALE", "VARIE", "ALTRO"};
// Codes of the synthetic reliability indexes and of the RS rows, as the accounting program names them.
const char* const kIndexCodes[] = {"CG01U", "CD10U", "CM05U", "CK18U", "DG34U", "AG31U", "BD03U", "YG66U"};
const char* const kRsCodes[] = {"RS100", "RS101", "RS102", "RS103", "RS104", "RS107", "RS113", "RS120"};

std::string Fit(std::string text, int length) {
  text.resize(static_cast<size_t>(length), ' ');
  return text;
}

std::string RightAligned(const std::string& text, int length) {
  if (static_cast<int>(text.size()) >= length) return text.substr(text.size() - static_cast<size_t>(length));
  return std::string(static_cast<size_t>(length) - text.size(), ' ') + text;
}

std::string Digits(SampleRandom& random, int count) { return random.Chars("0123456789", count); }

// A date as the export writes it: DDMMYYYY.
std::string DayMonthYear(int day, int month, int year) {
  auto two = [](int v) { return std::string{static_cast<char>('0' + v / 10), static_cast<char>('0' + v % 10)}; };
  return two(day) + two(month) + std::to_string(year);
}

std::string DateText(SampleRandom& random, int year) {
  return DayMonthYear(random.Between(1, 28), random.Between(1, 12), year);
}

std::string TextValue(SampleRandom& random, int length) {
  if (random.Percent(25)) return std::string(static_cast<size_t>(length), ' ');
  std::string text = random.Pick(kWords);
  while (static_cast<int>(text.size()) < length && random.Percent(40)) text += std::string(" ") + random.Pick(kWords);
  return Fit(text, length);
}

std::string DefaultValue(SampleRandom& random, const LayoutField& field) {
  switch (field.kind) {
    case FieldKind::kFlag: {
      uint32_t draw = random.Below(100);
      // Mostly blank: several ticks of the export exclude parts of a section when set.
      std::string tick = draw < 68 ? " " : draw < 93 ? "X" : draw < 98 ? "x" : "1";
      return Fit(tick, field.length);
    }
    case FieldKind::kDigits:
      // Short numbers are codes: one digit from 1 (a coded digit has no 0), or blank.
      if (field.length <= 2) {
        return random.Percent(20) ? std::string(static_cast<size_t>(field.length), ' ')
                                  : RightAligned(std::to_string(1 + random.Below(3)), field.length);
      }
      return SampleAmountText(random, field.length, field.decimals);
    case FieldKind::kDate:
      return random.Percent(20) ? std::string(static_cast<size_t>(field.length), ' ')
                                : Fit(DateText(random, 2021), field.length);
    case FieldKind::kText: return TextValue(random, field.length);
    case FieldKind::kFiller:
    case FieldKind::kBinary: break;
  }
  return std::string(static_cast<size_t>(field.length), ' ');
}

// One record under construction. Put checks that the layout has a field of that length at that position,
// so that a layout which drifted from what the program reads is caught here, not in a run.
class RecordText {
 public:
  explicit RecordText(const TableLayout& layout) : layout_(layout), text_(static_cast<size_t>(layout.record_length), ' ') {}

  void Put(int position, int length, const std::string& value) {
    const LayoutField* field = layout_.FieldAt(position);
    if (field == nullptr || field->length != length) {
      if (error_.empty()) {
        error_ = "table " + std::to_string(layout_.table) + ": no field of " + std::to_string(length) +
                 " characters at position " + std::to_string(position);
      }
      return;
    }
    text_.replace(static_cast<size_t>(position / 2), static_cast<size_t>(length), Fit(value, length));
  }
  void Fill(const LayoutField& field, const std::string& value) {
    text_.replace(static_cast<size_t>(field.position / 2), static_cast<size_t>(field.length), value);
  }
  const std::string& text() const { return text_; }
  const std::string& error() const { return error_; }

 private:
  const TableLayout& layout_;
  std::string text_;
  std::string error_;
};

void PutHeader(const Taxpayer& t, RecordText* r) {
  r->Put(6, 16, t.fiscal_code);
  r->Put(38, 1, std::string(1, t.suffix));
  r->Put(40, 8, t.year_start);
  r->Put(56, 8, t.year_end);
  r->Put(72, 1, std::string(1, t.simulation));
  r->Put(74, 1, std::string(1, t.kind));
}

void PutPlace(const Place& place, int code_pos, int name_pos, int province_pos, RecordText* r) {
  r->Put(code_pos, 4, place.code);
  r->Put(name_pos, 28, place.name);
  r->Put(province_pos, 2, place.province);
}

// The region number as the accounting program may give it: two digits, one digit, or nothing (then the
// program takes the region from the province).
std::string RegionText(SampleRandom& random, const Place& place) {
  uint32_t draw = random.Below(3);
  if (draw == 0) return "  ";
  std::string number = place.region;
  return draw == 1 ? number : RightAligned(std::to_string(std::stoi(number)), 2);
}

void MasterRecord(const Taxpayer& t, SampleRandom& random, RecordText* r) {
  const PersonIdentity& p = t.person;
  r->Put(100, 24, t.company ? t.company_name : p.surname);
  r->Put(148, 20, t.company ? "" : p.first_name);
  r->Put(188, 1, t.company ? "" : (p.female ? "F" : "M"));
  r->Put(190, 8, t.company ? "" : DayMonthYear(p.birth_day, p.birth_month, p.birth_year));
  if (!t.company) PutPlace(*t.birthplace, 206, 214, 270, r);
  r->Put(274, 11, t.company ? t.fiscal_code.substr(0, 11) : (random.Percent(30) ? Digits(random, 11) : ""));
  // First address (residence), with the date of its change: a date makes an update take the block.
  r->Put(300, 8, random.Percent(60) ? DateText(random, 2021) : "");
  PutPlace(*t.residence, 316, 324, 380, r);
  r->Put(384, 5, t.residence->postcode);
  r->Put(394, 30, t.street);
  r->Put(454, 30, random.Percent(20) ? "FRAZ. " + std::string(random.Pick(kWords)) : "");
  // Block B and the second address (fiscal domicile).
  r->Put(522, 8, random.Percent(50) ? DateText(random, 2021) : "");
  r->Put(544, 8, random.Percent(50) ? DateText(random, 2021) : "");
  PutPlace(*t.domicile, 560, 568, 624, r);
  r->Put(628, 5, t.domicile->postcode);
  r->Put(638, 30, t.second_street);
  r->Put(698, 30, "");
  r->Put(758, 2, RegionText(random, *t.domicile));
  // Block D: telephone and e-mail (kept in its own case by the program).
  r->Put(792, 12, "06" + Digits(random, 8));
  r->Put(816, 50, t.email);
  // Municipality block: blank now and then, so that a new return takes the residence instead.
  if (random.Percent(70)) {
    PutPlace(*t.domicile, 918, 926, 982, r);
  } else {
    r->Put(918, 4, "");
    r->Put(926, 28, "");
    r->Put(982, 2, "");
  }
  r->Put(986, 2, RegionText(random, *t.domicile));
  r->Put(990, 4, t.domicile->code);
  // Block F and the representative of a company.
  r->Put(1000, 4, t.residence->code);
  r->Put(1008, 28, t.residence->name);
  r->Put(1064, 2, t.residence->province);
  r->Put(1076, 20, t.company ? p.first_name : "");
  r->Put(1116, 24, t.company ? p.surname : "");
  r->Put(1164, 3, t.company ? std::to_string(random.Between(1, 15)) : "");
}

void BuildingRecord(const Building& b, RecordText* r) {
  r->Put(76, 16, b.code);
  r->Put(108, 40, b.name);
  r->Put(188, 4, b.place->code);
  r->Put(198, 35, b.name.substr(std::string("CONDOMINIO ").size()));
  r->Put(284, 5, b.place->postcode);
  r->Put(344, 2, b.place->province);
  r->Put(348, 28, b.place->name);
}

void SupplierRecord(const Building& b, const Supplier& s, SampleRandom& random, RecordText* r) {
  r->Put(76, 16, b.code);
  r->Put(108, 16, s.code);
  r->Put(140, 40, s.name);
  const std::vector<Place>& places = Places();
  const Place& place = places[random.Below(static_cast<uint32_t>(places.size()))];
  r->Put(274, 4, place.code);
  r->Put(282, 28, place.name);
  r->Put(338, 2, place.province);
  r->Put(342, 12, SampleAmountText(random, 12, 2));
}

}  // namespace

std::string SampleAmountText(SampleRandom& random, int length, int decimals) {
  uint32_t form = random.Below(100);
  if (form < 12) return std::string(static_cast<size_t>(length), ' ');
  if (form < 17) return std::string(static_cast<size_t>(length), '0');
  bool negative = form < 29;
  bool point = decimals > 0 || (form >= 29 && form < 39);
  int fraction = std::max(decimals, 2);
  auto room = [&] { return length - (negative ? 1 : 0) - (point ? 1 + fraction : 0); };
  // A short field drops the decimals first, then the sign: at least one digit always fits.
  if (room() < 1) point = false;
  if (room() < 1) negative = false;
  int count = random.Between(1, std::min(room(), 9));
  std::string number = Digits(random, count);
  number.erase(0, std::min(number.find_first_not_of('0'), number.size() - 1));
  if (point) number += "." + Digits(random, fraction);
  bool zero_filled = form >= 39 && form < 60;
  if (zero_filled) {
    int zeros = length - static_cast<int>(number.size()) - (negative ? 1 : 0);
    number = std::string(static_cast<size_t>(std::max(zeros, 0)), '0') + number;
  }
  if (negative) {
    number = "-" + number;
  } else if (form >= 96 && static_cast<int>(number.size()) < length) {
    number = "+" + number;  // some exports write the plus sign too
  }
  return RightAligned(number, length);
}

Status SampleRecords::For(const Taxpayer& t, std::vector<std::string>* records) const {
  int file = 0;
  while (file < kInputFileCount && kInputFiles[file].table != layout_.table) ++file;
  if (file == kInputFileCount) return Status::Error("table " + std::to_string(layout_.table) + " is no input table");
  // Each record of each taxpayer draws from its own stream: the bytes of one file do not depend on
  // which other files are written.
  auto build = [&](int row, auto&& fill) -> Status {
    SampleRandom random = SampleRandom::Stream(seed_, kRecordStream + static_cast<uint64_t>(layout_.table),
                                               static_cast<uint64_t>(t.index) * 64 + static_cast<uint64_t>(row));
    RecordText r(layout_);
    for (const LayoutField& field : layout_.fields) {
      // The header is the taxpayer's; its first characters, which the program never reads, stay blank.
      if (field.length > 0 && field.position >= kHeaderEnd) r.Fill(field, DefaultValue(random, field));
    }
    PutHeader(t, &r);
    fill(random, r);
    if (!r.error().empty()) return Status::Error(r.error());
    records->push_back(r.text());
    return Status::Ok();
  };
  auto none = [](SampleRandom&, RecordText&) {};
  switch (layout_.table) {
    case 801:
      if (!t.in_master_file) return Status::Ok();
      return build(0, [&](SampleRandom& random, RecordText& r) { MasterRecord(t, random, &r); });
    case 807: {
      int row = 0;
      for (const Building& b : t.buildings) {
        if (!b.in_first_file) continue;
        Status s = build(row++, [&](SampleRandom&, RecordText& r) { BuildingRecord(b, &r); });
        if (!s.ok()) return s;
      }
      return Status::Ok();
    }
    case 808: {
      int row = 0;
      for (const Building& b : t.buildings) {
        for (const Supplier& supplier : b.suppliers) {
          Status s = build(row++, [&](SampleRandom& random, RecordText& r) { SupplierRecord(b, supplier, random, &r); });
          if (!s.ok()) return s;
        }
      }
      return Status::Ok();
    }
    default: break;
  }
  for (int row = 0; row < t.rows[file]; ++row) {
    Status s;
    if (layout_.table == 816) {
      s = build(row, [&](SampleRandom& random, RecordText& r) {
        r.Put(76, 16, random.Pick(kIndexCodes) + std::to_string(row + 1));
        r.Put(108, 12, SampleAmountText(random, 12, 0));
      });
    } else if (layout_.table == 818) {
      s = build(row, [&](SampleRandom& random, RecordText& r) {
        r.Put(76, 16, std::string(random.Pick(kRsCodes)) + "00" + std::to_string(row + 1));
        r.Put(108, 10, SampleAmountText(random, 10, 0));
      });
    } else {
      s = build(row, none);
    }
    if (!s.ok()) return s;
  }
  return Status::Ok();
}

}  // namespace xfr::sample
