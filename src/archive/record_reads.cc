/*
 * Fills the record areas of tables from the archive by key, and prepares a new record where no
 * matching one is read. The key comes from the current table's area, and a successful read stores
 * the record's position there. That position is the shared state: the keyed reads skip an area
 * that holds one, so a caller wanting another key has to clear the area first. The group load
 * applies this to a list of tables and passes records its key probe misses to an insert callback.
 */
#include "archive/record_reads.h"

#include "environment/messages.h"
#include "records/record_keys.h"

namespace xfr::archive {

namespace {

int KeyLength(records::TableAreas& areas, int16_t k) {
  int16_t f = areas.definitions().NRTABIDX(areas.current_table());
  const records::DesKey* key = areas.definitions().FindKey(f, k);
  return key ? key->TotalLength : 0;
}

// Keys that differ only in trailing zero bytes become equal at one length: at length 13,
// 00010350001 gains two zero bytes. A longer key is cut, and a length of 0 gives an empty string.
std::string Padded(std::string key, int length) {
  key.resize(static_cast<size_t>(std::max(0, length)), '\0');
  return key;
}

void PrepareNew(records::TableAreas& areas, int16_t t) {
  areas.ClearChanged(t);
  // Without the old position, the next HasPosition check cannot take the new record for one read
  // from the archive.
  areas.ClearPosition(t);
  areas.NewRecord(t);
}

}  // namespace

void ReadTableRecord(RecordOperations& ops, int16_t k, int16_t& result) {
  records::TableAreas& areas = ops.areas();
  int16_t t = areas.current_table();
  result = kRecordRead;
  if (areas.HasPosition(t)) return;
  std::string key = records::TableKey(areas, k);
  std::string position, found;
  int16_t status = ops.GetEqual(position, k, key, found);
  int length = KeyLength(areas, k);
  // A missing key and a failed read end alike, so kRecordNew does not prove that the archive lacks
  // the key.
  if (status != 0 || Padded(found, length) != Padded(key, length)) {
    result = kRecordNew;
    PrepareNew(areas, t);
    return;
  }
  areas.ClearChanged(t);
  areas.SetPosition(t, position);
}

void ReadTableRecordByPrefix(RecordOperations& ops, int16_t k, int16_t& result) {
  records::TableAreas& areas = ops.areas();
  int16_t t = areas.current_table();
  result = kRecordRead;
  if (areas.HasPosition(t)) return;
  std::string key = records::BaseKey(areas);
  std::string found;
  int16_t status = ops.GetKeyGreaterOrEqual(k, key, found);
  // The probe may land on the next parent's key: for base key 0002035 it can find 00030350001,
  // whose prefix differs, so a new record is prepared.
  if (status == 0 && records::KeyPrefix(areas, found) == records::KeyPrefix(areas, key)) {
    std::string position, read_key;
    if (ops.GetEqual(position, k, found, read_key) == 0) {
      areas.ClearChanged(t);
      areas.SetPosition(t, position);
      return;
    }
  }
  result = kRecordNew;
  PrepareNew(areas, t);
}

void LoadTableRecord(RecordOperations& ops, int16_t t) {
  records::TableAreas& areas = ops.areas();
  if (areas.HasPosition(t)) return;
  int16_t previous = areas.current_table();
  // TableKey and GetEqual get no table argument, so t has to be current while they run.
  areas.SetCurrentTable(t);
  int16_t f = areas.definitions().NRTABIDX(t);
  // An empty position block means the file is not open; only a file opened here is closed again,
  // so one the caller has open stays open.
  bool opened_here = ops.PositionBlock(f).empty();
  if (opened_here) {
    ops.CreateFile(f);
    ops.OpenFile(f, 0);
  }
  std::string key = records::TableKey(areas, 1);
  std::string position, found;
  if (ops.GetEqual(position, 1, key, found) == 0) {
    areas.SetPosition(t, position);
  } else {
    areas.NewRecord(t);
  }
  if (opened_here) ops.CloseFile(f);
  areas.SetCurrentTable(previous);
}

InsertNewRecord DefaultGroupInsert(RecordOperations& ops, int16_t state) {
  return [&ops, state](int16_t table) {
    if (state == kBufferReadOnly) return;
    std::string position, found;
    if (ops.InsertRecord(position, 1, found) == 0) ops.areas().SetPosition(table, position);
  };
}

void LoadBufferGroup(RecordOperations& ops, int16_t state, const std::vector<int16_t>& tables,
                     const InsertNewRecord& insert) {
  records::TableAreas& areas = ops.areas();
  if (state == kBufferNew) {
    for (int16_t t : tables) {
      if (t == 0) break;
      areas.SetCurrentTable(t);
      areas.NewRecord(t);
    }
    return;
  }
  if (state != kBufferExisting && state != kBufferReadOnly) {
    ShowMessage(areas.env(), 90043, std::to_string(state));
    return;
  }
  if (tables.empty()) return;
  const records::TableDefinitions& definitions = areas.definitions();
  const int16_t first = tables.front();
  const bool movements = definitions.TABMOV(first);
  const bool by_position = movements && definitions.IsMovementByPosition(first);
  auto insert_new = [&](int16_t t) {
    // The record has to be built before the callback writes it; with an empty callback it stays in
    // the area only.
    areas.NewRecord(t);
    if (insert) insert(t);
  };
  for (int16_t t : tables) {
    if (t == 0) break;
    areas.SetCurrentTable(t);
    std::string key = records::TableKey(areas, 1);
    std::string position, found;
    // Only a failed read of the record itself ends the group; a key that is missing gets its record.
    int16_t status = 0;
    if (by_position) {
      // The read can overwrite the area, so the record is kept and put back when the read fails;
      // nothing is inserted on this path.
      std::string kept = areas.GetRecord(t);
      if (areas.HasPosition(t)) {
        position = areas.GetPosition(t);
        status = ops.GetDirect(position, 1, found);
      } else {
        status = ops.GetEqual(position, 1, key, found);
      }
      if (status != 0) {
        areas.LoadRecord(t, kept);
      } else {
        areas.SetPosition(t, position);
      }
    } else if (!areas.HasPosition(t)) {
      // The probe asks for the key alone, which tells a missing record from a failed record read;
      // only the latter sets status and ends the group.
      int16_t probe = movements ? ops.GetKeyGreaterOrEqual(1, key, found) : ops.GetKeyEqual(1, key, found);
      if (probe != 0) {
        insert_new(t);
      } else if (movements) {
        if (records::KeyPrefix(areas, found) != records::KeyPrefix(areas, key)) {
          insert_new(t);
        } else {
          status = ops.GetGreaterOrEqual(position, 1, key, found);
          if (status == 0) areas.SetPosition(t, position);
        }
      } else {
        int length = KeyLength(areas, 1);
        if (Padded(found, length) == Padded(key, length)) {
          status = ops.GetEqual(position, 1, key, found);
          if (status == 0) areas.SetPosition(t, position);
        } else {
          insert_new(t);
        }
      }
    }
    if (status != 0) break;
  }
}

}  // namespace xfr::archive
