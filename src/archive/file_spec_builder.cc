/*
 * Turns the loaded table definitions into the description of one archive file: its scope, record
 * length, tables, named columns and keys. Tables are gathered by scanning the whole tree for those
 * stored in the file, so several can share it.
 */
#include "archive/file_spec_builder.h"

#include <algorithm>
#include <set>

#include "environment/text.h"
#include "platform/codepage.h"

namespace xfr::archive {

// Table 5, field 12 gives "T005.012".
std::string FieldCode(int16_t table, int field) { return "T" + ZeroPad(table, 3) + "." + ZeroPad(field, 3); }

archive_db::FileSpec BuildFileSpec(const records::TableDefinitions& definitions, int16_t file,
                                   const ColumnNameOf& column_name) {
  archive_db::FileSpec file_spec;
  file_spec.number = file;
  file_spec.name = TrimBlanks(definitions.FileName(file));
  // A number past the file count has no descriptor: the path stays empty and the scope keeps its
  // default.
  const records::DesFile* descriptor = file <= definitions.FileCount() ? definitions.DesFileAt(file) : nullptr;
  std::string path = descriptor ? descriptor->PATH : "";
  // Files whose folder is the archive's, or whose name carries the archive number, hold one set of
  // records per archive.
  if (path == "ARC" || (path == "OLD" && definitions.FileDB(file) != 0)) {
    file_spec.scope = archive_db::FileScope::kArchive;
  } else if (path == "TMP") {
    file_spec.scope = archive_db::FileScope::kTemporary;
  }
  file_spec.history = descriptor && descriptor->PREFIX_TAB == "F24";

  int record_length = definitions.FileRecLen(file);
  for (int t = 1; t <= definitions.TreeCount(); ++t) {
    const records::DesTree* tree = definitions.Tree(t);
    if (!tree || tree->FILE != file) continue;
    int16_t table = static_cast<int16_t>(t);
    file_spec.tables.push_back(table);
    // The longest table wins: a file length of 100 with tables of 80 and 120 gives 120.
    record_length = std::max<int>(record_length, tree->LEN);
    if (!column_name) continue;
    int count = definitions.GetFieldCount(t);
    // Renewed per table, so two tables of the file may both have a column of the same name.
    std::set<std::string> named;  // SQL names are case-insensitive; the first field of a name keeps it
    for (int p = 1; p <= count; ++p) {
      std::string name = column_name(table, p);
      if (name.empty() || !named.insert(platform::UpperCp1252(name)).second) continue;
      records::FieldDescriptor field = definitions.GetFieldDescriptor(t, p);
      file_spec.fields.push_back({table, name, field.BaseType(), field.Position / 2, field.Length});
    }
  }
  file_spec.record_length = record_length;

  // Keys are numbered from 1 without gaps; the first number not found ends the list.
  for (int k = 1; definitions.FindKey(file, k); ++k) {
    archive_db::KeySpec key;
    for (const records::DesSeg& segment : definitions.KeySegments(file, k)) {
      key.segments.push_back({segment.POS, segment.LEN, (segment.ATTR & kSegmentCaseInsensitive) != 0});
      // One segment that allows duplicates makes the whole key allow them, while case is kept per
      // segment.
      key.duplicates = key.duplicates || (segment.ATTR & kSegmentDuplicates) != 0;
    }
    file_spec.keys.push_back(std::move(key));
  }
  return file_spec;
}

}  // namespace xfr::archive
