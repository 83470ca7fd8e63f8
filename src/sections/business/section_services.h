#pragma once
// What a section transfer needs of the layers around it: the keyed read and the two writes of the current
// table, the imported-field marks with the pre-transfer snapshots, and the epilogue routines of the
// declaration types. The driver binds them to the record operations, the mark file and the front-page
// routines of the run; the section engine never reaches those directly.

#include <cstdint>
#include <string>

namespace xfr::records {
class ClsRs;
}

namespace xfr::sections {

// Buffer states of the buffer group: new records are built (1), or the return's records are read (2).
inline constexpr int16_t kGroupNew = 1;
inline constexpr int16_t kGroupExisting = 2;

class SectionServices {
 public:
  virtual ~SectionServices() = default;

  // Table t becomes the current table and the return's record of t is read by key 1 into its area, unless
  // the area already holds an archive record. Gives 1 when the archive had none and an empty new record
  // carrying the return's key was prepared, 0 otherwise.
  virtual int16_t ReadTableRecord(int16_t t) = 0;
  // The same for a table of rows: the return's first row of t. 1 when the return has none and a new empty
  // row carrying the return's key was prepared.
  virtual int16_t ReadFirstRow(int16_t t) = 0;
  // Table t becomes the current table and its record is inserted, or updated; both lower its changed flag.
  virtual void WriteNewRecord(int16_t t) = 0;
  virtual void WriteExistingRecord(int16_t t) = 0;

  // The buffer group: table t alone in its list, the buffer state set to `state` (it stays set) and the
  // group loaded: in kGroupNew t's area gets a new empty record carrying the return's key, in
  // kGroupExisting the return's record, inserted empty at once when the archive has none.
  virtual void LoadBufferGroup(int16_t t, int16_t state) = 0;
  virtual int16_t BufferState() = 0;
  virtual void SetBufferState(int16_t state) = 0;
  // Writes the group's tables by its buffer state (kGroupNew inserts them).
  virtual void WriteBufferGroup() = 0;
  // Gives table t (made the current table) the next free movement number of the return, after the
  // highest of its rows of t; the new record a group then builds carries it. Nothing when t's key has no
  // movement part.
  virtual void SetNextMovementNumber(int16_t t) = 0;
  // WriteBufferGroup with locked numbering: a new row is inserted under the next free movement number
  // taken under lock (the one it carries unless another workstation took that one meanwhile).
  virtual void WriteBufferGroupNumbered() = 0;
  // The row of table t whose key number k is `key` is read into t's area with its position; false, with
  // the area cleared, when the archive has none. The current table is restored.
  virtual bool ReadRowByKey(int16_t t, int16_t k, const std::string& key) = 0;

  // The report's line of an imported amount below 0 (code 22), naming field `field` of the input record's
  // table; the caller stores the amount all the same.
  virtual void ReportNegativeAmount(const records::ClsRs& input, int field, double amount) = 0;

  // Records one imported field of the buffer's table (every field the engine writes, never only-if-valued).
  virtual void MarkField(records::ClsRs& rs, int field) = 0;
  // Keeps the record of table's area as it is now (just read) as its pre-transfer snapshot, and drops
  // every snapshot kept.
  virtual void TakeSnapshot(int16_t table) = 0;
  virtual void DropSnapshots() = 0;

  // The section epilogue's bookkeeping of the return: the pending declaration type for a type key
  // ("TIPODICH", "TIPODICH_IRAP"), the three-choice group of a filled return, the last-transfer stamp.
  virtual void RecordDeclarationType(const std::string& key) = 0;
  virtual void MarkSectionFilled() = 0;
  virtual void StampTransferTime() = 0;
};

}  // namespace xfr::sections
