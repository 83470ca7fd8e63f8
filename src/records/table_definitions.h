#pragma once
// The table definitions of a run: descriptor tables of archive files, keys, key segments and tables, the
// allowed values of coded fields, and the field vectors, loaded from the definition sets "740" and "TCO"
// at start-up and read-only afterwards. Every lookup is by index or table number in constant time, except
// the combo search (binary) and the key search by code (hashed).

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "environment/run_context.h"
#include "platform/status.h"

namespace xfr {
class Environment;
}

namespace xfr::records {

// Field descriptor of g_aDesFile.
struct DesFile {
  std::string code;          // ID as written, trimmed ("001")
  int16_t DB = 0;            // non-zero: an "OLD" file whose name carries the archive number
  std::string NAME;          // file name, at most 12 characters
  std::string COMP;          // "Y" compressed (kept)
  std::string VAR;           // "Y" variable length (kept)
  int16_t KEY = 0;           // number of keys (kept)
  int16_t PAGE = 0;          // page size (kept)
  int16_t RECLEN = 0;        // record length used for reads
  int16_t FIXLEN = 0;        // fixed part of the record (kept)
  int16_t SegmentCount = 0;  // SEG elements under the IND file's FILE element of this code (kept)
  std::string PATH;          // folder kind: "TAB", "ARC", "TMP", "DB_", "OLD"
  int16_t OPEN = 0;          // open mode, 0 = default
  char MINV = 0;             // kept
  char ACTV = 0;             // kept
  bool CHKV = false;         // kept
  std::string YEAR_DB;       // kept
  std::string PREFIX_TAB;    // kept
};

// Key descriptor of g_aDesKey.
struct DesKey {
  std::string code;          // file (3) + key (2) + "00": "0350100"
  int16_t SegmentCount = 0;  // its SEG children
  int16_t TotalLength = 0;   // sum of their LEN
  int FirstSegment = 0;      // index in g_aDesSeg of its first segment (0 when it has none)
};

// Segment descriptor of g_aDesSeg.
struct DesSeg {
  std::string code;  // file (3) + key (2) + segment (2): "0350101"
  int16_t POS = 0;   // first character in the record, counting from 1
  int16_t LEN = 0;   // characters
  int16_t ATTR = 0;  // 32: compared without regard to case
  int16_t TYPE = 0;  // 0: text segment
};

// Table descriptor of g_aTree.
struct DesTree {
  int16_t FILE = 0;             // file number; 0 = table not defined
  int16_t DB = 0;               // kept
  int16_t FirstChild = 0;       // first table in document order whose PADRE is this one
  int16_t PADRE = 0;            // parent table, 0 = none
  int16_t NextSibling = 0;      // next table (by number) with the same PADRE
  int16_t PreviousSibling = 0;  // previous table (by number) with the same PADRE
  int16_t LEN = 0;              // record length in characters
  std::string DEF;              // key flags as text (first 2 characters)
  int16_t MAXMOV = 0;           // kept
  std::string TXT;              // "Y" (any case): text table
  int16_t T_MEMO = 0;           // memo table (kept)
  std::string SKIPCMBVALUE;     // "Y" (any case): no debug message for a coded field without list
  std::string ID_RACC;          // replaces the table code in the key when not empty
};

// Flags of DEF.
constexpr int kDefCustomPart = 2;
constexpr int kDefMovement = 4;
constexpr int kDefMovementByPosition = 8;

// One entry of the combo value list.
struct ComboEntry {
  std::string key;         // Ilin + Ip, 6 characters ("035012")
  std::string FieldName;   // 20 characters, blank-padded
  std::string DescrField;  // 40
  std::string DescrTable;  // 40
  int16_t FieldType = 0;
  std::string DisableCheck;         // 1 character
  std::vector<std::string> values;  // in the stored form of the field
};

// Base types of the field vectors.
constexpr int kTypeDigits = 2;  // text holding a number as digits
constexpr int kTypeInt16 = 6, kTypeSingle = 7, kTypeDouble = 8, kTypeInt32 = 9, kTypeDate = 11, kTypeMemo = 12,
              kTypeDoubleRounded = 28;
// The base type of a field type code; codes 101 to 199 are coded fields.
int BaseType(int type_code);
bool IsCodedType(int type_code);
bool IsTextBaseType(int base_type);

// A field descriptor of the field vectors.
struct FieldDescriptor {
  int16_t Ip = 0;        // field number
  uint8_t TypeCode = 0;  // type code as stored
  int16_t Length = 0;    // characters
  int16_t Decimals = 0;
  int32_t Position = 0;  // two units per character from 0
  int BaseType() const { return records::BaseType(TypeCode); }
};

// The stored form of a combo value for a field type (binary for 6, 7, 8, 28, 9; the text otherwise).
std::string ComboStoredForm(std::string_view value, int field_type);

class TableDefinitions {
 public:
  explicit TableDefinitions(Environment& env);
  TableDefinitions(const TableDefinitions&) = delete;
  TableDefinitions& operator=(const TableDefinitions&) = delete;

  // Loads the FIL, IND, TAB and CMB files of the set from drive + base path + "\" (the current drive when
  // drive is empty), adding to what an earlier call loaded, then the message catalogue of that folder.
  // A missing or invalid file, or a table defined twice, is shown in an error box and ends the run through
  // the fatal shutdown; the error is also returned for a shutdown hook that comes back.
  Status LoadTableDefinitions(const std::string& set, const std::string& drive, const RunSettings& settings);
  // Loads VET_ and ILI_<set>.TAB; the second set's vectors are appended and its starts shifted. A missing
  // or empty file, or a table described by both sets, ends the run as above.
  Status LoadFieldVectors(const std::string& set, const std::string& drive, const RunSettings& settings);
  bool loaded() const { return loaded_; }

  // Lookups by table number. A number out of range reports message 90042 with the lookup's name and the
  // number, and gives 0, false or the empty text.
  int16_t NRTABLEN(int t) const;
  int16_t NRTABIDX(int t) const;
  int16_t GETPADRE(int t) const;
  int16_t NRTABMEMO(int t) const;
  std::string SKIPCMBVALUE(int t) const;
  int32_t GETFLAGKEY(int t) const;
  bool TABMOV(int t) const;                // DEF flag 4 or 8
  bool IsMovementByPosition(int t) const;  // DEF flag 8
  bool IsTextTable(int t) const;           // TXT "Y"
  // The descriptor without checks or messages; nullptr outside 1..largest.
  const DesTree* Tree(int t) const;

  // Counts: the largest index of each table (index 0 unused).
  int FileCount() const { return static_cast<int>(files_.size()) - 1; }
  int KeyCount() const { return static_cast<int>(keys_.size()) - 1; }
  int SegCount() const { return static_cast<int>(segs_.size()) - 1; }
  int TreeCount() const { return static_cast<int>(tree_.size()) - 1; }
  // The entry at index i (from 1); above the count message 90042 ("g_aDesFile", "g_aDesKey", "g_aDesSeg")
  // and nullptr, so that the caller's current descriptor stays as it was.
  const DesFile* DesFileAt(int i) const;
  const DesKey* DesKeyAt(int i) const;
  const DesSeg* DesSegAt(int i) const;

  // File-descriptor fields by file number; neutral results for an unknown file.
  int16_t FileDB(int f) const;
  std::string FileName(int f) const;
  int16_t FileKeys(int f) const;
  int16_t FileRecLen(int f) const;
  std::string FilePath(int f) const;
  int16_t FileOpenMode(int f) const;

  // Key k of file f (the g_aDesKey entry with code f + k + "00"); nullptr when there is none.
  const DesKey* FindKey(int f, int k) const;
  // Its segments in segment order; empty when the key does not exist.
  std::span<const DesSeg> KeySegments(int f, int k) const;

  // Field vectors: the number of fields of table t (0 when no set describes it), and the descriptor of
  // field p (from 1) of table t; a descriptor outside the vector data is all zeros.
  int16_t GetFieldCount(int t) const;
  // How many sets of field vectors are loaded: what GetFieldDescriptor answers changes only with it.
  int field_vector_sets() const { return vector_sets_; }
  FieldDescriptor GetFieldDescriptor(int t, int p) const;

  // What names field p of table t to a person: its description in the definitions (DSC_<set>.XML), else
  // its name there; empty when the loaded sets carry neither (a set compiled before they were carried).
  std::string FieldText(int t, int p) const;

  // The combo entry of field p of table t, or nullptr.
  const ComboEntry* FindCombo(int t, int p) const;
  bool combos_empty() const { return combos_.size() <= 1; }
  size_t combo_count() const { return combos_.size() - 1; }
  const ComboEntry& ComboAt(size_t i) const { return combos_[i]; }  // 1..combo_count()

 private:
  Status Fatal(const std::string& text);
  const DesFile& FileOrEmpty(int f) const;
  void ReportRange(const char* name, int index) const;
  const DesTree* Checked(const char* name, int t, bool zero_allowed) const;
  std::string Folder(const std::string& drive, const RunSettings& settings) const;
  void Reset();

  Environment& env_;
  std::vector<DesFile> files_;      // g_aDesFile, index 0 unused
  std::vector<DesKey> keys_;        // g_aDesKey
  std::vector<DesSeg> segs_;        // g_aDesSeg
  std::vector<DesTree> tree_;       // g_aTree
  std::vector<ComboEntry> combos_;  // sorted by key, index 0 unused
  std::unordered_map<int, std::string> field_texts_;  // table * 10000 + field -> FieldText
  static int KeyIndexOf(int f, int k) { return f * 100 + k; }
  std::unordered_map<int, int> key_index_;                        // file * 100 + key number -> index in g_aDesKey
  std::string vectors_;                                           // VET data of both sets
  std::array<std::pair<int32_t, int32_t>, 1000> vector_index_{};  // ILI (start, count) by table number
  int vector_sets_ = 0;
  bool definitions_started_ = false;
  bool loaded_ = false;
};

}  // namespace xfr::records
