#pragma once
// Record keys: a return's root record carries the return's key; a section record carries its parent's key,
// then (DEF flag 2) a table code, then (DEF flag 4) a movement number. These routines build and cut the keys
// of the current table of the areas (key 1 of its file is made of its segments in order).

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "records/table_areas.h"

namespace xfr::records {

// Lengths of the parts of key 1 of table t: the parent part P (first N segments), the custom part C (the
// next segment, 0 without DEF flag 2) and the movement part M (the last segment's LEN).
struct KeyParts {
  int parent_segments = 0;
  int parent_length = 0;
  int custom_length = 0;
  int movement_length = 0;
  int segment_count = 0;
};
KeyParts KeyPartsOf(const TableDefinitions& definitions, int16_t t);

// The key of the current table's parent: its KeyPadre, + KeyCustom (parent DEF flag 2), + KeyMov (flag 4);
// empty without PADRE.
std::string ParentKey(TableAreas& areas);
// The current table's key without its movement part; stores KeyPadre (when the parent's key is not empty)
// and KeyCustom (ID_RACC or the table as 3 digits, "D" before it in files 126, 127 and 141).
std::string BaseKey(TableAreas& areas);
// The key that reads the current table's record by key number k: file 1 the root's KeyPadre; files 18,
// 21, 31, 33, 95 and 100 the table as 3 digits; others BaseKey (+ KeyMov with DEF flag 4) for k = 1 and the
// empty text otherwise.
std::string TableKey(TableAreas& areas, int k);
// Key k of the record held in the current table's buffer, segment by segment.
std::string KeyFromRecord(TableAreas& areas, int k);
// The parent and custom parts of a key of the current table's file.
std::string KeyPrefix(TableAreas& areas, std::string_view key);
// The movement part: the last M characters.
std::string MovementPart(TableAreas& areas, std::string_view key);
// (segment count of key 1, M) of table t.
std::pair<int, int> MovementSegment(const TableDefinitions& definitions, int16_t t);

}  // namespace xfr::records
