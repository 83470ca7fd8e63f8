/*
 * Compares the positions, lengths and field numbers that a section's description uses with the
 * table definitions, and collects the mismatches as text lines. SectionLayoutProblems builds one
 * Checker per call; Run checks the section-wide fields, then hands the tables to Table one by one.
 * From there the checks go down through Step, Status and Input to Expect, which looks the field up
 * by position and appends to problems_. Table fills written_ before it checks the group steps,
 * because a mark is tested against that set.
 */
#include "sections/business/section_layout.h"

#include <set>

#include "environment/text.h"

namespace xfr::sections {
namespace {

using records::FieldDescriptor;

// The kinds differ in strictness: kAnyText takes any text base type, kText base type 1 alone,
// kDigits 1 or 2. The coded kinds demand a coded type code, while kInteger refuses one.
enum class Want { kAnyText, kText, kDigits, kFlag, kInteger, kCodedInteger, kCodedText, kAmount };

// kAnyText and kText share a word, so in a message only the type code found tells them apart.
const char* WantName(Want want) {
  switch (want) {
    case Want::kAnyText: return "text";
    case Want::kText: return "text";
    case Want::kDigits: return "numeric text";
    case Want::kFlag: return "flag";
    case Want::kInteger: return "integer";
    case Want::kCodedInteger: return "coded integer";
    case Want::kCodedText: return "coded text";
    case Want::kAmount: return "amount";
  }
  return "";
}

// Holds references, so the section and the definitions must outlive it. problems_ is never
// emptied, so a second Run on the same object would list the same lines again.
class Checker {
 public:
  Checker(const BusinessSection& section, const records::TableDefinitions& definitions)
      : section_(section), definitions_(definitions) {}

  // The number of the field of table t that begins at the position (0 when there is none): the number
  // by which the marks and the field-number access reach it.
  int FieldAt(int16_t t, int position) const {
    // Field numbers count from 1, which leaves 0 free to mean that no field was found.
    for (int p = 1; p <= definitions_.GetFieldCount(t); ++p) {
      FieldDescriptor d = definitions_.GetFieldDescriptor(t, p);
      // The position must be the exact start of a field; one that falls inside a field is not
      // found. Fields of length 0 are passed over, and of several fields at one position the
      // lowest number wins.
      if (d.Position == position && d.Length > 0) return p;
    }
    return 0;
  }

  // A field of table t at the position, of the kind wanted, `length` characters long (0: any length),
  // with `decimals`, and numbered `field` when a field number is given.
  void Expect(int16_t t, int position, Want want, int length, int decimals, int field, const std::string& what) {
    // The table number is padded to three digits: table 15 at position 60 gives "015@60".
    const std::string where = section_.name + " " + ZeroPad(t, 3) + "@" + std::to_string(position) + " (" + what + ")";
    const int number = FieldAt(t, position);
    // Without a field there is no descriptor to compare, so this is the only line given. The later
    // checks are independent of each other, and one field can produce several lines.
    if (number == 0) {
      problems_.push_back(where + ": no field at this position");
      return;
    }
    const FieldDescriptor d = definitions_.GetFieldDescriptor(t, number);
    const int base = d.BaseType();
    bool kind_ok = false;
    switch (want) {
      case Want::kAnyText: kind_ok = records::IsTextBaseType(base); break;
      case Want::kText: kind_ok = base == 1; break;
      case Want::kDigits: kind_ok = base == 1 || base == 2; break;
      // The length is part of the kind here, so a text field of two characters gives both a flag
      // line and a length line.
      case Want::kFlag: kind_ok = records::IsTextBaseType(base) && d.Length == 1; break;
      case Want::kInteger: kind_ok = base == records::kTypeInt16 && !records::IsCodedType(d.TypeCode); break;
      case Want::kCodedInteger: kind_ok = base == records::kTypeInt16 && records::IsCodedType(d.TypeCode); break;
      case Want::kCodedText: kind_ok = records::IsTextBaseType(base) && records::IsCodedType(d.TypeCode); break;
      case Want::kAmount: kind_ok = base == records::kTypeDoubleRounded || base == records::kTypeDouble; break;
    }
    if (!kind_ok)
      problems_.push_back(where + ": " + WantName(want) + " expected, type " + std::to_string(d.TypeCode) + " found");
    if (length != 0 && d.Length != length)
      problems_.push_back(where + ": length " + std::to_string(length) + " expected, " + std::to_string(d.Length) +
                          " found");
    // Decimals are compared for amounts only; callers pass 0 for the other kinds and it is not
    // looked at.
    if (want == Want::kAmount && d.Decimals != decimals)
      problems_.push_back(where + ": " + std::to_string(decimals) + " decimals expected, " +
                          std::to_string(d.Decimals) + " found");
    if (field != kNoMark && number != field)
      problems_.push_back(where + ": field " + std::to_string(field) + " expected, field " + std::to_string(number) +
                          " found");
  }

  // Input fields may be of any text base type, digits included; no field number is compared.
  void Input(int position, int length, const std::string& what) {
    Expect(section_.input_table, position, Want::kAnyText, length, 0, kNoMark, what);
  }

  // Checks the source in the input table first, then the target in t. The target length is the
  // stored size for numbers (8 for an amount, 2 for an integer) and the source length for texts. A
  // step of 10 characters from 10 to 80 with 3 decimals thus needs a text of 10 at input position
  // 10 and an amount of 8 with 3 decimals at 80.
  void Step(int16_t t, const sections::Step& s) {
    const std::string what = "step from " + std::to_string(s.source);
    switch (s.kind) {
      case StepKind::kText:
        Input(s.source, s.length, what);
        Expect(t, s.target, Want::kText, s.length, 0, s.mark, what);
        break;
      case StepKind::kNumericText:
        Input(s.source, s.length, what);
        Expect(t, s.target, Want::kDigits, s.length, 0, s.mark, what);
        break;
      case StepKind::kAmount:
      case StepKind::kGain:
      case StepKind::kLoss:
        Input(s.source, s.length, what);
        Expect(t, s.target, Want::kAmount, 8, s.decimals, s.mark, what);
        break;
      case StepKind::kInteger:
      case StepKind::kIndicator:
        Input(s.source, s.length, what);
        Expect(t, s.target, Want::kInteger, 2, 0, s.mark, what);
        break;
      case StepKind::kCodedInteger:
      case StepKind::kCodedText: {
        const bool integer = s.kind == StepKind::kCodedInteger;
        Input(s.source, s.length, what);
        // A coded field is reached by its number, so s.field and not s.mark is compared with the
        // field at the target.
        Expect(t, s.target, integer ? Want::kCodedInteger : Want::kCodedText, integer ? 2 : s.length, 0, s.field, what);
        if (s.mark != kNoMark && s.mark != s.field)
          problems_.push_back(section_.name + " " + ZeroPad(t, 3) + "@" + std::to_string(s.target) +
                              ": marked field differs from the coded field");
        break;
      }
      case StepKind::kZeroPadded:
        Input(s.source, s.length, what);
        Expect(t, s.target, Want::kDigits, s.length, 0, s.mark, what);
        break;
      case StepKind::kFlag:
        Input(s.source, 1, what);
        Expect(t, s.target, Want::kFlag, 1, 0, s.mark, what);
        break;
      case StepKind::kDayCount:
        // The mode is itself a one-character input field, and s.mode is its position.
        Input(s.mode, 1, "mode of " + what);
        Input(s.source, s.length, what);
        Expect(t, s.target, Want::kInteger, 2, 0, s.mark, what);
        break;
      case StepKind::kSetInteger:
        // No input is read, so only the target is checked and the label names no source.
        Expect(t, s.target, Want::kInteger, 2, 0, s.mark, "set integer");
        break;
      case StepKind::kReportedAmount:
        Input(s.source, s.length, what);
        // The report line names the input field at the position.
        Expect(section_.input_table, s.source, Want::kDigits, s.length, 0, s.field, what + " (reported field)");
        Expect(t, s.target, Want::kAmount, 8, s.decimals, s.mark, what);
        break;
      case StepKind::kSetCodedInteger:
        Expect(t, s.target, Want::kCodedInteger, 2, 0, s.field, "set coded integer");
        break;
      case StepKind::kZeroAmount:
        Expect(t, s.target, Want::kAmount, 8, s.decimals, s.mark, "zero amount");
        break;
      case StepKind::kMark:
        // A mark without its own write names a field that a step of the table writes.
        if (!written_.count(s.mark))
          problems_.push_back(section_.name + " " + ZeroPad(t, 3) + ": marked field " + std::to_string(s.mark) +
                              " is no field the table's steps write");
        break;
    }
  }

  void Status(int16_t t, const StatusOnWrite& status) {
    Expect(t, status.position, Want::kInteger, 2, 0, status.field, "status");
  }

  void Table(const SectionTable& table) {
    // The group steps may write into another table than the one described; the status and the
    // insert steps stay with table.table.
    const int16_t t = table.steps_into != 0 ? table.steps_into : table.table;
    if (table.force_data_tick != 0) {
      Expect(table.force_data_of != 0 ? table.force_data_of : table.table, table.force_data_tick, Want::kFlag, 1, 0,
             kNoMark, "force-data tick");
    }
    for (const RowLookup* lookup : {&table.lookup, &table.companion_lookup}) {
      // Key 0 stands for no lookup, and its source is then not checked.
      if (lookup->key != 0) Input(lookup->source, lookup->length, "row lookup");
    }
    for (const sections::Step& s : table.companion_steps) Step(table.companion, s);
    // The presence flag lies in the control record, not in the table being described.
    if (table.presence != 0) Expect(kControlTable, table.presence, Want::kFlag, 1, 0, kNoMark, "presence");
    if (table.status) Status(table.table, *table.status);
    if (table.companion != 0 && table.companion_status) Status(table.companion, *table.companion_status);
    // All groups are gathered before any of their steps is checked, so a mark may stand in an
    // earlier group than the step that writes its field. A target without a field enters as 0, so
    // a mark of the field meant there is reported too.
    written_.clear();
    for (const StepGroup& group : table.groups)
      for (const sections::Step& s : group.steps)
        if (s.kind != StepKind::kMark) written_.insert(FieldAt(t, s.target));
    for (const StepGroup& group : table.groups) {
      // A condition reads input texts of given lengths and single characters of the control
      // record; its name serves as the label in the messages.
      for (const auto& [position, length] : group.when.inputs) Input(position, length, group.when.name);
      for (int position : group.when.control)
        Expect(kControlTable, position, Want::kAnyText, 1, 0, kNoMark, group.when.name);
      for (const sections::Step& s : group.steps) Step(t, s);
    }
    for (const sections::Step& s : table.on_insert) Step(table.table, s);
  }

  // A lock tick of 0 means the section has none. The four control fields are checked for any
  // section, whatever its tables use, with 8 digits for the date and 6 for the time.
  std::vector<std::string> Run() {
    if (section_.lock_tick != 0) Expect(section_.main_table, section_.lock_tick, Want::kFlag, 1, 0, kNoMark, "lock tick");
    Expect(kControlTable, kIncomeSectionFilled, Want::kFlag, 1, 0, kNoMark, "income section filled");
    Expect(kControlTable, kSomeSectionFilled, Want::kFlag, 1, 0, kNoMark, "section filled");
    Expect(kControlTable, kBusinessDatePosition, Want::kDigits, 8, 0, kNoMark, "business income date");
    Expect(kControlTable, kBusinessTimePosition, Want::kDigits, 6, 0, kNoMark, "business income time");
    for (const SectionTable& table : section_.tables) Table(table);
    return problems_;
  }

 private:
  const BusinessSection& section_;
  const records::TableDefinitions& definitions_;
  std::vector<std::string> problems_;
  std::set<int> written_;  // field numbers the steps of the table being checked write
};

}  // namespace

std::vector<std::string> SectionLayoutProblems(const BusinessSection& section,
                                               const records::TableDefinitions& definitions) {
  return Checker(section, definitions).Run();
}

}  // namespace xfr::sections
