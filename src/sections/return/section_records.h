#pragma once
// The archive operations that the front page and the section transfers use, on the table areas: keyed reads
// of a return's records into their areas, the record writes, and the buffer group (the form state's table
// list, loaded and written together). The driver binds it to the record operations and the record write.

#include <cstdint>
#include <string>

namespace xfr::sections {

class SectionRecords {
 public:
  virtual ~SectionRecords() = default;

  // Table t becomes the current table; its record is read by key 1 unless its area already holds an
  // archive record. 0: the record was read (or was there); 1: the archive had none, a new empty record
  // carrying the return's key was prepared.
  virtual int16_t ReadTableRecord(int16_t t) = 0;
  // The same for a table of rows: the return's first row, the first record whose key begins with the
  // return's key prefix of t. 1 when the return has no row: a new empty one was prepared.
  virtual int16_t ReadTableRecordByPrefix(int16_t t) = 0;
  // Reads t's record by key 1 unless its area holds an archive record; a new empty record when none. The
  // current table is restored.
  virtual void LoadTableRecord(int16_t t) = 0;
  // Table t becomes the current table and its record is inserted, or updated.
  virtual void WriteNewRecord(int16_t t) = 0;
  virtual void WriteExistingRecord(int16_t t) = 0;

  // The buffer group: empties its table list, appends a table (three digits, "001"), loads its areas by
  // the buffer state (1 new records, 2 the return's records) and writes them.
  virtual void ClearBufferGroup() = 0;
  virtual void AddToBufferGroup(const std::string& table) = 0;
  virtual void LoadBufferGroup() = 0;
  virtual void WriteBufferGroup() = 0;
  virtual int16_t BufferState() = 0;
  virtual void SetBufferState(int16_t state) = 0;

  // Gives table t (made the current table) the next free movement number of the return: a new record
  // built afterwards carries it. Nothing when t's key has no movement part.
  virtual void SetNextMovementNumber(int16_t t) = 0;
  // Locked numbering: a new record of a table with a movement number is inserted under the next free
  // number, taken under lock, so that two workstations inserting at once never share one.
  virtual bool LockedNumbering() = 0;
  virtual void SetLockedNumbering(bool on) = 0;
  // The row of table t whose key number k is `key`, read into t's area with its position; false, with the
  // area cleared, when there is none. The current table is restored.
  virtual bool ReadRowByKey(int16_t t, int16_t k, const std::string& key) = 0;
};

}  // namespace xfr::sections
