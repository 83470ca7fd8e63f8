/*
 * Builds record keys from the parts held in the table buffers and cuts finished keys or records
 * back into parts. TableKey starts from BaseKey, which takes ParentKey's result and stores the
 * parent and custom parts in the current table's buffer, so building a key changes state. The
 * current table must be chosen first, and the parent's own key parts must already be in its
 * buffer, since ParentKey reads one level and does not climb further. KeyPrefix and MovementPart
 * cut by the lengths KeyPartsOf works out.
 */
#include "records/record_keys.h"

#include <algorithm>

#include "environment/text.h"

namespace xfr::records {
namespace {

// Files whose tables are read by their table code alone.
bool IsTableCodeFile(int f) { return f == 18 || f == 21 || f == 31 || f == 33 || f == 95 || f == 100; }
// Files whose custom part carries a "D" before the table code.
bool IsDocumentFile(int f) { return f == 126 || f == 127 || f == 141; }

std::string Cut(std::string_view text, size_t from, size_t n) {
  // substr throws when the start lies past the end, so such a cut gives the empty text; one
  // running over the end is shortened.
  if (from >= text.size()) return std::string();
  return std::string(text.substr(from, n));
}

}  // namespace

KeyParts KeyPartsOf(const TableDefinitions& definitions, int16_t t) {
  KeyParts parts;
  std::span<const DesSeg> segments = definitions.KeySegments(definitions.NRTABIDX(t), 1);
  const int32_t flags = definitions.GETFLAGKEY(t);
  parts.segment_count = static_cast<int>(segments.size());
  // What the custom and movement segments leave over is the parent part: 3 segments with both
  // flags leave 1, so segments of 4, 3 and 4 give parent 4, custom 3 and movement 4.
  parts.parent_segments = std::max(
      0, parts.segment_count - ((flags & kDefCustomPart) ? 1 : 0) - ((flags & kDefMovement) ? 1 : 0));
  for (int i = 0; i < parts.parent_segments; ++i) parts.parent_length += segments[static_cast<size_t>(i)].LEN;
  if ((flags & kDefCustomPart) && parts.parent_segments < parts.segment_count)
    parts.custom_length = segments[static_cast<size_t>(parts.parent_segments)].LEN;
  // Filled whatever the flags say: without DEF flag 4 this is the length of the last custom or
  // parent segment.
  if (!segments.empty()) parts.movement_length = segments.back().LEN;
  return parts;
}

std::string ParentKey(TableAreas& areas) {
  const TableDefinitions& defs = areas.definitions();
  const int16_t padre = defs.GETPADRE(areas.current_table());
  if (padre == 0) return std::string();
  ClsRs& parent = areas.Buffer(padre);
  const int32_t flags = defs.GETFLAGKEY(padre);
  std::string key = parent.KeyPadre();
  if (flags & kDefCustomPart) key += parent.KeyCustom();
  if (flags & kDefMovement) key += parent.KeyMov();
  return key;
}

std::string BaseKey(TableAreas& areas) {
  const TableDefinitions& defs = areas.definitions();
  const int16_t t = areas.current_table();
  ClsRs& rs = areas.Buffer(t);
  std::string parent = ParentKey(areas);
  if (!parent.empty()) rs.SetKeyPadre(parent);
  std::string key = rs.KeyPadre();
  if (defs.GETFLAGKEY(t) & kDefCustomPart) {
    const DesTree* tree = defs.Tree(t);
    std::string custom = (tree != nullptr && !tree->ID_RACC.empty()) ? tree->ID_RACC : ZeroPad(t, 3);
    if (IsDocumentFile(defs.NRTABIDX(t))) custom = "D" + custom;
    rs.SetKeyCustom(custom);
    key += custom;
  }
  return key;
}

std::string TableKey(TableAreas& areas, int k) {
  const TableDefinitions& defs = areas.definitions();
  const int16_t t = areas.current_table();
  const int16_t file = defs.NRTABIDX(t);
  if (file == 1) return areas.Buffer(kRootTable).KeyPadre();
  if (IsTableCodeFile(file)) return ZeroPad(t, 3);
  if (k != 1) return std::string();
  std::string key = BaseKey(areas);
  // KeyMov must have been set beforehand, as BaseKey does not touch it: "0012035" with KeyMov
  // "0001" gives "00120350001".
  if (defs.GETFLAGKEY(t) & kDefMovement) key += areas.Buffer(t).KeyMov();
  return key;
}

std::string KeyFromRecord(TableAreas& areas, int k) {
  const TableDefinitions& defs = areas.definitions();
  const int16_t t = areas.current_table();
  std::string_view record = areas.Buffer(t).Record();
  std::string key;
  for (const DesSeg& seg : defs.KeySegments(defs.NRTABIDX(t), k)) {
    std::string part = Cut(record, static_cast<size_t>(std::max(seg.POS - 1, 0)), static_cast<size_t>(seg.LEN));
    // A record that ends before or inside a segment still yields LEN characters, the rest NULs, so
    // later segments keep their place in the key.
    part.resize(static_cast<size_t>(std::max<int16_t>(seg.LEN, 0)), '\0');
    key += part;
  }
  return key;
}

std::string KeyPrefix(TableAreas& areas, std::string_view key) {
  KeyParts parts = KeyPartsOf(areas.definitions(), areas.current_table());
  return Cut(key, 0, static_cast<size_t>(parts.parent_length + parts.custom_length));
}

std::string MovementPart(TableAreas& areas, std::string_view key) {
  size_t m = static_cast<size_t>(KeyPartsOf(areas.definitions(), areas.current_table()).movement_length);
  return std::string(key.size() <= m ? key : key.substr(key.size() - m));
}

std::pair<int, int> MovementSegment(const TableDefinitions& definitions, int16_t t) {
  KeyParts parts = KeyPartsOf(definitions, t);
  return {parts.segment_count, parts.movement_length};
}

}  // namespace xfr::records
