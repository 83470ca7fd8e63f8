/*
 * Derives SQL names and record keys from a file description and checks that description.
 * CheckFileSpec belongs before the other steps, since it refuses an empty key list, segments
 * without a positive position and length, and unusable column names. KeyFromRecord then cuts the
 * key out of a record, and ComparableKey walks the same segments in the same order to fold case.
 * The functions keep no state.
 */
#include "components/archive_db/file_spec.h"

#include <set>

#include "platform/codepage.h"

namespace xfr::archive_db {

namespace {

// Pads to at least three digits and never truncates: 35 gives "035", 1234 stays "1234".
std::string ThreeDigits(int16_t number) {
  std::string digits = std::to_string(number);
  return std::string(digits.size() < 3 ? 3 - digits.size() : 0, '0') + digits;
}

// The name may begin with a letter or an underscore. The "Sys_" prefix is kept out because columns
// such as Sys_NumArc carry it.
bool IsColumnName(const std::string& name) {
  if (name.empty() || name.size() > 64) return false;
  if (name.compare(0, 4, "Sys_") == 0) return false;
  if (name[0] >= '0' && name[0] <= '9') return false;
  for (char c : name) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

std::string DoubleQuoted(std::string_view name) {
  std::string quoted = "\"";
  for (char c : name) {
    // The extra quote goes in before the original one, so a"b becomes "a""b".
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

bool SameSqlName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // Lower-case ASCII letters lie 32 above their capitals. Other bytes, accented Windows-1252
    // letters included, must match exactly.
    char x = (a[i] >= 'a' && a[i] <= 'z') ? static_cast<char>(a[i] - 32) : a[i];
    char y = (b[i] >= 'a' && b[i] <= 'z') ? static_cast<char>(b[i] - 32) : b[i];
    if (x != y) return false;
  }
  return true;
}

int KeySpec::length() const {
  int total = 0;
  for (const SegmentSpec& segment : segments) total += segment.length;
  return total;
}

std::string FileTableName(int16_t file) { return "F" + ThreeDigits(file); }
std::string TableViewName(int16_t table) { return "T" + ThreeDigits(table); }

std::string KeyFromRecord(const KeySpec& key, std::string_view record) {
  std::string text;
  text.reserve(key.length());
  for (const SegmentSpec& segment : key.segments) {
    for (int i = 0; i < segment.length; ++i) {
      // Positions count from 1, string indexes from 0. With record "ABCDE" and segments (position
      // 4, length 3) and (1, 2), the key is D, E, NUL, A, B: the padding keeps every later segment
      // at its fixed offset.
      size_t at = static_cast<size_t>(segment.position - 1 + i);
      text.push_back(at < record.size() ? record[at] : '\0');
    }
  }
  return text;
}

std::string ComparableKey(const KeySpec& key, std::string_view key_text) {
  std::string text(key_text);
  // Runs on across segments, because key_text holds them back to back. With a case-sensitive
  // segment of 2 and an insensitive one of 3, "abcde" becomes "abCDE". A key shorter than its
  // segments is folded as far as it goes.
  size_t at = 0;
  for (const SegmentSpec& segment : key.segments) {
    for (int i = 0; i < segment.length && at < text.size(); ++i, ++at) {
      if (segment.case_insensitive) text[at] = platform::UpperCp1252(text[at]);
    }
  }
  return text;
}

// Stops at the first problem found. Keys are numbered from 1 in the text.
std::string CheckFileSpec(const FileSpec& file_spec) {
  std::string file = "file " + std::to_string(file_spec.number);
  if (file_spec.number <= 0) return file + ": the file number must be positive";
  if (file_spec.record_length <= 0) return file + ": record length " + std::to_string(file_spec.record_length);
  if (file_spec.keys.empty()) return file + ": no key";
  for (size_t k = 0; k < file_spec.keys.size(); ++k) {
    const KeySpec& key = file_spec.keys[k];
    if (key.segments.empty()) return file + ", key " + std::to_string(k + 1) + ": no segment";
    for (const SegmentSpec& segment : key.segments) {
      if (segment.position < 1 || segment.length < 1) {
        return file + ", key " + std::to_string(k + 1) + ": segment at " + std::to_string(segment.position) +
               " with length " + std::to_string(segment.length);
      }
    }
  }
  // Names must be unique within a table only, so two tables of the file may both use the same
  // column name.
  std::set<std::pair<int16_t, std::string>> seen;
  for (const FieldSpec& field : file_spec.fields) {
    std::string where = file + ", table " + std::to_string(field.table) + ", field \"" + field.name + "\"";
    if (!IsColumnName(field.name)) return where + ": not a usable column name";
    if (field.offset < 0 || field.length < 0) return where + ": bad position or length";
    if (!seen.insert({field.table, field.name}).second) return where + ": named twice";
  }
  return "";
}

}  // namespace xfr::archive_db
