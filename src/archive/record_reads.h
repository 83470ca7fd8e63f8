#pragma once
// The keyed reads of the record model: a table's record by its key, by its key prefix, a single table's
// record for a step, and the loading of a buffer group for a return.

#include <cstdint>
#include <functional>
#include <vector>

#include "archive/record_operations.h"

namespace xfr::archive {

// Results of the reads.
inline constexpr int16_t kRecordRead = 0;
inline constexpr int16_t kRecordNew = 1;

// Reads the current table's record by key k unless the area already holds an archive record. A failed
// read, or a record of another key, prepares a new record (result kRecordNew).
void ReadTableRecord(RecordOperations& ops, int16_t k, int16_t& result);
// The same by the key without movement part: the first record whose parent and custom parts match.
void ReadTableRecordByPrefix(RecordOperations& ops, int16_t k, int16_t& result);
// Reads table t's record by key 1 unless its area holds one, opening (and closing again) its file when it
// was not open; a failure prepares a new record. The current table is restored.
void LoadTableRecord(RecordOperations& ops, int16_t t);

// Buffer states of a group.
inline constexpr int16_t kBufferNew = 1;
inline constexpr int16_t kBufferExisting = 2;
inline constexpr int16_t kBufferReadOnly = 4;

// Inserts the new record just built in the current table's area (the record write of the group).
using InsertNewRecord = std::function<void(int16_t table)>;
// The insert of a new record of a group: InsertRecord by key 1 and its position, nothing in state 4.
InsertNewRecord DefaultGroupInsert(RecordOperations& ops, int16_t state);

// Loads the areas of a group by its state: 1 builds new records, 2 and 4 read them (inserting at once what
// the archive lacks), any other state shows message 90043. The list ends at its end or at a 0; its first
// table decides the reading rule. The current table is left at the last table handled.
void LoadBufferGroup(RecordOperations& ops, int16_t state, const std::vector<int16_t>& tables,
                     const InsertNewRecord& insert);

}  // namespace xfr::archive
