#pragma once
// The description of one archive file as the archive component needs it: record length, keys built from
// segments of the record, and the named fields that become SQL columns. A plain struct, filled by the
// record-operations layer from the table definitions, so that the component knows nothing of them.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace xfr::archive_db {

struct SegmentSpec {
  int position = 1;  // first character in the record, counting from 1
  int length = 0;
  bool case_insensitive = false;  // compared upper-cased (Windows-1252 rules)
};

struct KeySpec {
  std::vector<SegmentSpec> segments;
  bool duplicates = false;  // several records may share the key
  int length() const;
};

// Storage class of a named column.
enum class ColumnType { kText, kInteger, kReal };

// A field of one table whose value is kept in a column of its own, so that SQL can select by name.
struct FieldSpec {
  int16_t table = 0;  // the table whose records carry the field
  std::string name;   // column name: letters, digits and '_', not beginning with "Sys_"
  int base_type = 1;  // 1, 2, 4, 10, 11, 12 text; 6 int16; 9 int32; 7 single; 8, 28 double
  int offset = 0;     // first character in the record, counting from 0
  int length = 0;     // characters
};

// Where the records of a file live.
enum class FileScope {
  kShared,     // one set of records for the installation
  kArchive,    // one set per archive number (column Sys_NumArc)
  kTemporary,  // private to this connection, gone when it closes
};

struct FileSpec {
  int16_t number = 0;
  std::string name;  // the file's name in the definitions (documentation only)
  int record_length = 0;
  FileScope scope = FileScope::kShared;
  bool history = false;  // carries the history mark (column Sys_Storico)
  // The database of a sibling procedure's archive (Windows form) that holds the file, empty for the
  // archive's own. Such a file is only read there, under the external archive number; nothing is created.
  std::string database;
  std::vector<KeySpec> keys;
  std::vector<int16_t> tables;  // the table numbers whose records the file holds (one view each)
  std::vector<FieldSpec> fields;
};

// The SQL names of a file's table and of a table number's view.
std::string FileTableName(int16_t file);   // "F035"
std::string TableViewName(int16_t table);  // "T035"

// A name as SQL quotes it: in double quotes, a double quote inside doubled.
std::string DoubleQuoted(std::string_view name);

// SQL names compare without regard to ASCII case.
bool SameSqlName(std::string_view a, std::string_view b);

// The key of a record as stored in the record: its segments' characters concatenated (characters beyond the
// record's end read as NUL).
std::string KeyFromRecord(const KeySpec& key, std::string_view record);
// The same key in its compared form: case-insensitive segments upper-cased.
std::string ComparableKey(const KeySpec& key, std::string_view key_text);

// Checks a file description before any SQL is built from it: names, lengths, segments inside the record.
// Empty when it is sound, else a text naming the file and what is wrong.
std::string CheckFileSpec(const FileSpec& file_spec);

}  // namespace xfr::archive_db
