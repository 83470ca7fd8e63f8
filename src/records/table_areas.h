#pragma once
// The table areas: one area per table number the system reads or writes, holding the storage of its
// records and its record buffer, created once at start-up. Operations address an area by table number
// (an index by number, constant time) and act on the current buffer number (1 throughout the run).

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "records/combo_check.h"
#include "records/record_buffer.h"
#include "records/table_definitions.h"

namespace xfr {
class Environment;
}

namespace xfr::records {

// The 63 tables with an area, in registry order.
inline constexpr std::array<int16_t, 63> kAreaTables = {
    1,   11,  12,  15,  19,  23,  25,  26,  27,  30,  31,  34,  35,  38,  40,  44,  48,  49,  55,  58,  62,
    65,  70,  72,  79,  83,  84,  85,  88,  97,  106, 109, 110, 152, 153, 154, 155, 160, 201, 221, 244, 280,
    284, 290, 299, 302, 315, 450, 801, 802, 803, 804, 805, 807, 808, 810, 813, 814, 815, 816, 817, 818, 819};

// Called by IsChanged before it answers, so that the force-data merge can fold the user's protected
// values into the area first. Empty: no merge.
using ForceDataMerge = std::function<void(int16_t table)>;

class TableAreas {
 public:
  TableAreas(Environment& env, TableDefinitions& definitions, ComboCheck* combo_check = nullptr);
  ~TableAreas();
  TableAreas(const TableAreas&) = delete;
  TableAreas& operator=(const TableAreas&) = delete;

  Environment& env() { return env_; }
  const TableDefinitions& definitions() const { return definitions_; }

  // Creates the 63 areas (NUL-filled storage for 2 records, buffer initialised, buffer number 1) and
  // registers ReleaseAreas as a fatal-shutdown step. A second call changes nothing.
  void CreateAreas();
  // true arguments switch the option on in every buffer; false changes nothing.
  void SetTextOptions(bool ucase, bool no_write_zero);
  // Releases every buffer and the registry.
  void ReleaseAreas();
  bool created() const { return !areas_.empty(); }

  // The buffer of table t. A table without an area is a programming error: it is shown as a fatal error
  // and a detached buffer is returned, so that nothing is written out of bounds.
  ClsRs& Buffer(int16_t t);
  bool HasArea(int16_t t) const;
  // The buffer with the table number as 3 digits ("035"); nullptr when there is none.
  ClsRs* FindBuffer(std::string_view three_digits);

  int16_t current_table() const { return current_table_; }
  void SetCurrentTable(int16_t t) { current_table_ = t; }
  int16_t buffer_number() const { return buffer_number_; }

  void SetForceDataMerge(ForceDataMerge merge) { force_data_merge_ = std::move(merge); }

  // Area operations.
  void ClearRecord(int16_t t);    // record NULs, LenBuffer 0
  void ClearPosition(int16_t t);  // BtrRecIdx 4 NULs
  void ClearChanged(int16_t t);   // AreaUpd false
  void ClearArea(int16_t t);      // the three, in this order
  void MarkChanged(int16_t t);
  void MarkInserted(int16_t t);
  bool IsChanged(int16_t t);
  bool HasPosition(int16_t t);
  std::string GetPosition(int16_t t);
  void SetPosition(int16_t t, std::string_view position);
  std::string GetRecord(int16_t t);
  // Message 90004 (parameter t) when the text is not empty, its length differs from the table's record
  // length and the table is not a text table; the text is loaded in any case.
  void LoadRecord(int16_t t, std::string_view text);
  // The text padded with NULs or cut to n characters, then loaded; no check.
  void LoadRecordFitted(int16_t t, std::string_view text, int n);
  // Slices count characters from 1.
  std::string RecordSlice(int16_t t, int start, int n);
  void WriteSlice(int16_t t, int start, int n, std::string_view text);
  std::string GetKeyPadre(int16_t t);
  void SetKeyPadre(int16_t t, std::string key);
  std::string GetKeyCustom(int16_t t);
  void SetKeyCustom(int16_t t, std::string key);
  std::string GetKeyMov(int16_t t);
  void SetKeyMov(int16_t t, std::string key);
  // KeyMov = n zero-filled to the length of the last segment of key 1 of t's file.
  void SetMovementNumber(int16_t t, long n);
  int32_t GetLenBuffer(int16_t t);
  // The empty record of t: "I", NULs, and key 1 written from the POS of its first segment. t becomes the
  // current table for the call.
  void NewRecord(int16_t t);

  // Field-number access through the field vectors; t is the current table for the call only.
  double GetFieldNumber(int16_t t, int p);
  std::string GetFieldText(int16_t t, int p);
  // The GetFieldText texts of every field of table t, field 1 first, as they read in `record` (a whole
  // record text of t); the area is not touched.
  std::vector<std::string> FieldTexts(int16_t t, std::string_view record);
  // The same texts of two whole records of t for the fields whose stored data differ between them (NULs
  // and blanks of a text alike), field order; no other field is read. The empty text stands for a record
  // of NULs here and in FieldTexts.
  struct FieldTextChange {
    int field;
    std::string before, after;
  };
  void DifferingFieldTexts(int16_t t, std::string_view before, std::string_view after,
                           std::vector<FieldTextChange>* changes);
  // Whether every field of a record of NULs of t reads as a null text (a new record's fields then read as
  // no value until written); worked out once per table and definitions.
  bool NulRecordReadsNull(int16_t t);
  void SetFieldNumber(int16_t t, int p, double number);
  void SetFieldText(int16_t t, int p, std::string_view text);

 private:
  struct Area {
    std::string storage;
    ClsRs rs;
  };
  // Reads field p of table t (current for the call): false when nothing is readable (message shown when
  // due). `text` may be null when only the number is wanted.
  bool ReadField(int16_t t, int p, double* number, std::string* text);
  bool ReadCurrentField(int p, double* number, std::string* text);
  // Reads the field described by d from rs (field p of rs's table).
  bool ReadStoredField(const ClsRs& rs, const FieldDescriptor& d, int p, double* number, std::string* text);
  // Where each readable field of table t is stored, field order (fields beyond the area's count, or of no
  // length, left out); made once per table while the definitions stay as they are.
  struct StoredField {
    int p;
    FieldDescriptor d;
    int base;
    size_t offset, end;  // characters
  };
  const std::vector<StoredField>& StoredFields(int16_t t);
  // The descriptor of field p of the current table; false (after message 90004) beyond its field count.
  bool FieldInRange(int p, FieldDescriptor* d);
  // Writes the stored form of the field of the current table (text types: the text).
  void WriteField(const FieldDescriptor& d, std::string stored);

  Environment& env_;
  TableDefinitions& definitions_;
  ComboCheck* combo_check_;
  std::vector<std::unique_ptr<Area>> areas_;  // registry order
  std::array<int16_t, 1000> index_{};         // table number -> area index + 1; 0 = no area
  ClsRs detached_;                            // answers a lookup of a table without an area
  std::string detached_storage_;
  int16_t current_table_ = 0;
  int16_t buffer_number_ = 1;
  ForceDataMerge force_data_merge_;
  struct StoredFieldList {
    int vector_sets = -1;
    int16_t field_count = -1;
    std::vector<StoredField> fields;
    int nul_record_reads_null = -1;  // NulRecordReadsNull: -1 not known yet
  };
  std::unordered_map<int16_t, StoredFieldList> stored_fields_;
  // Two records of a table loaded for comparison, their storage kept from one comparison to the next.
  struct ScratchRecord {
    std::string storage;
    ClsRs rs;
  };
  ScratchRecord& LoadScratch(int which, int16_t t, std::string_view record);
  ScratchRecord scratch_[2];
  std::string nuls_;  // a record of NULs, as long as the longest asked for
  bool release_step_registered_ = false;
};

}  // namespace xfr::records
