#include "sections/business/mark_sheet.h"

#include <algorithm>
#include <cstddef>

namespace xfr::sections {

namespace {

// Field numbers above this go to the tree (no mark file has them): the duplicate check keeps a slot each.
constexpr int kMostPlainField = 99999;

// Finds a field named twice in one table element: the slot of each field number holds the number of the
// last table element that had it. Kept from load to load so that no load clears it.
class RepeatedFieldCheck {
 public:
  void NextTable() {
    if (++table_ == 0) {
      std::fill(seen_.begin(), seen_.end(), 0);
      table_ = 1;
    }
  }
  // False when the table element has the field already.
  bool Add(int field) {
    if (seen_.empty()) seen_.assign(kMostPlainField + 1, 0);
    if (seen_[field] == table_) return false;
    seen_[field] = table_;
    return true;
  }

 private:
  std::vector<uint32_t> seen_;
  uint32_t table_ = 0;
};

// The number with at least three digits, as element names carry it.
void AppendNumber(std::string& out, int number) {
  const std::string digits = std::to_string(number);
  if (digits.size() < 3) out.append(3 - digits.size(), '0');
  out += digits;
}

// The tree's escaping of element text, or of an attribute value in double quotes (a NUL ends the text
// there, as it does in the tree). Text keeps tabs and line ends and escapes '>'; an attribute escapes every
// control character and the quote, and keeps '>'.
void AppendEscaped(std::string& out, std::string_view text, bool attribute) {
  for (char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u == 0) return;
    if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '>' && !attribute) {
      out += "&gt;";
    } else if (c == '"' && attribute) {
      out += "&quot;";
    } else if (u < 0x20 && (attribute || (c != '\t' && c != '\n' && c != '\r'))) {
      out += "&#";
      out += static_cast<char>('0' + u / 10);
      out += static_cast<char>('0' + u % 10);
      out += ';';
    } else {
      out += c;
    }
  }
}

// Bytes that stand for themselves in the plain layout: in element text, no markup character and no control
// character but tab and line feed (a carriage return would be read back as a line feed); in an attribute
// value, no control character at all (each would be read back as a blank), the quote ending it.
struct ByteClasses {
  bool text[256] = {};
  bool attribute[256] = {};
  constexpr ByteClasses() {
    for (int c = 0x20; c < 256; ++c) text[c] = attribute[c] = true;
    for (unsigned char c : {'\t', '\n'}) text[c] = true;
    for (unsigned char c : {'<', '>', '&'}) text[c] = false;
    for (unsigned char c : {'<', '&', '"'}) attribute[c] = false;
  }
};
constexpr ByteClasses kBytes;

// Reads the plain layout; every test fails on anything the tree would read or write otherwise.
class PlainReader {
 public:
  explicit PlainReader(std::string_view text)
      : begin_(text.data()), at_(text.data()), end_(text.data() + text.size()) {}

  size_t at() const { return static_cast<size_t>(at_ - begin_); }
  bool AtEnd() const { return at_ == end_; }

  template <size_t N>
  bool Take(const char (&literal)[N]) {
    return Take(std::string_view(literal, N - 1));
  }
  bool Take(std::string_view literal) {
    if (static_cast<size_t>(end_ - at_) < literal.size()) return false;
    for (size_t i = 0; i < literal.size(); ++i) {
      if (at_[i] != literal[i]) return false;
    }
    at_ += literal.size();
    return true;
  }

  // prefix + a number as this program writes it (three to five digits, no other leading zero); the
  // digits' text in `digits`.
  template <size_t N>
  bool TakeName(const char (&prefix)[N], int* number, std::string_view* digits) {
    if (!Take(prefix)) return false;
    const char* start = at_;
    int value = 0;
    while (at_ < end_ && *at_ >= '0' && *at_ <= '9' && at_ - start < 6) value = value * 10 + (*at_++ - '0');
    const std::ptrdiff_t count = at_ - start;
    if (count < 3 || count > 5 || (count > 3 && *start == '0')) return false;
    *digits = std::string_view(start, static_cast<size_t>(count));
    *number = value;
    return true;
  }

  // Element text up to the next '<': bytes that stand for themselves and the entities the tree writes back
  // as they stand.
  bool TakeText() {
    for (;;) {
      while (at_ < end_ && kBytes.text[static_cast<unsigned char>(*at_)]) ++at_;
      if (at_ == end_) return false;
      if (*at_ == '<') return true;
      if (!(*at_ == '&' && (Take("&amp;") || Take("&lt;") || Take("&gt;")))) return false;
    }
  }
  // An attribute value up to its closing quote, which is taken too.
  bool TakeAttributeValue() {
    for (;;) {
      while (at_ < end_ && kBytes.attribute[static_cast<unsigned char>(*at_)]) ++at_;
      if (at_ == end_) return false;
      if (*at_ == '"') {
        ++at_;
        return true;
      }
      if (!(*at_ == '&' && (Take("&amp;") || Take("&lt;") || Take("&quot;")))) return false;
    }
  }

 private:
  const char* begin_;
  const char* at_;
  const char* end_;
};

}  // namespace

bool MarkSheet::Load(std::string_view text) {
  *this = MarkSheet();
  if (text.empty()) return true;
  if (text.size() > UINT32_MAX) return false;
  PlainReader in(text);
  MarkSheet sheet;
  sheet.loaded_ = text;
  sheet.has_root_ = true;
  thread_local RepeatedFieldCheck repeated;
  if (in.Take("<ROOT/>")) {
    if (!in.AtEnd()) return false;
    *this = std::move(sheet);
    return true;
  }
  if (!in.Take("<ROOT>")) return false;
  while (!in.Take("</ROOT>")) {
    int number = 0;
    std::string_view digits;
    if (!in.TakeName("<TAB", &number, &digits)) return false;
    for (const Table& table : sheet.tables_) {
      if (table.number == number) return false;
    }
    sheet.tables_.push_back(Table{number, {}});
    Table& table = sheet.tables_.back();
    repeated.NextTable();
    if (in.Take("/>")) continue;
    if (!in.Take(">")) return false;
    while (!in.Take("</TAB")) {
      const size_t start = in.at();
      int field = 0;
      std::string_view field_digits;
      if (!in.TakeName("<IP", &field, &field_digits) || !in.Take(" from=\"")) return false;
      if (!in.TakeAttributeValue()) return false;
      if (!in.Take("/>")) {
        // An element with text; an empty one the tree writes as <IPnnn .../>.
        if (!in.Take(">") || in.Take("<")) return false;
        if (!in.TakeText()) return false;
        if (!in.Take("</IP") || !in.Take(field_digits) || !in.Take(">")) return false;
      }
      if (!repeated.Add(field)) return false;
      table.entries.push_back(
          Entry{field, false, static_cast<uint32_t>(start), static_cast<uint32_t>(in.at() - start)});
    }
    if (!in.Take(digits) || !in.Take(">")) return false;
    table.live = table.entries.size();
  }
  if (!in.AtEnd()) return false;
  *this = std::move(sheet);
  return true;
}

MarkSheet::Table& MarkSheet::TableOf(int table) {
  for (Table& t : tables_) {
    if (t.number == table) return t;
  }
  tables_.push_back(Table{table, {}});
  return tables_.back();
}

void MarkSheet::Mark(int table, int field, std::string_view value, std::string_view source) {
  has_root_ = true;
  Table& t = TableOf(table);
  const size_t count = t.entries.size();
  for (size_t step = 0; step < count; ++step) {
    const size_t i = (t.last_found + step) % count;
    if (t.entries[i].field != field) continue;
    t.entries[i].field = -1;
    --t.live;
    t.last_found = i + 1;
    break;
  }
  const size_t start = added_.size();
  added_ += "<IP";
  AppendNumber(added_, field);
  added_ += " from=\"";
  AppendEscaped(added_, source, true);
  added_ += '"';
  if (value.empty()) {
    added_ += "/>";
  } else {
    added_ += '>';
    AppendEscaped(added_, value, false);
    added_ += "</IP";
    AppendNumber(added_, field);
    added_ += '>';
  }
  t.entries.push_back(Entry{field, true, static_cast<uint32_t>(start), static_cast<uint32_t>(added_.size() - start)});
  ++t.live;
}

std::string_view MarkSheet::EntryText(const Entry& entry) const {
  return (entry.added ? std::string_view(added_) : loaded_).substr(entry.offset, entry.length);
}

std::string MarkSheet::Text() const {
  if (!has_root_) return std::string();
  if (tables_.empty()) return "<ROOT/>";
  std::string out;
  out.reserve(loaded_.size() + added_.size() + 16 * tables_.size() + 16);
  out += "<ROOT>";
  for (const Table& table : tables_) {
    out += "<TAB";
    AppendNumber(out, table.number);
    if (table.live == 0) {
      out += "/>";
      continue;
    }
    out += '>';
    for (const Entry& entry : table.entries) {
      if (entry.field >= 0) out += EntryText(entry);
    }
    out += "</TAB";
    AppendNumber(out, table.number);
    out += '>';
  }
  out += "</ROOT>";
  return out;
}

}  // namespace xfr::sections
