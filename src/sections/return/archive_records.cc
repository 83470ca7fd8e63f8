/*
 * Serves the sections' record calls from the archive's keyed operations and the record writer. The
 * two table reads and the two writes pass no table number on, so each selects its table first and
 * leaves it selected. The lookup of a row by key instead puts the earlier table back, found or
 * not.
 */
#include "sections/return/archive_records.h"

#include "archive/declaration_locks.h"
#include "archive/record_reads.h"

namespace xfr::sections {

int16_t ArchiveSectionRecords::ReadTableRecord(int16_t t) {
  ops_.areas().SetCurrentTable(t);
  int16_t result = archive::kRecordRead;
  archive::ReadTableRecord(ops_, 1, result);
  return result;
}

int16_t ArchiveSectionRecords::ReadTableRecordByPrefix(int16_t t) {
  ops_.areas().SetCurrentTable(t);
  int16_t result = archive::kRecordRead;
  archive::ReadTableRecordByPrefix(ops_, 1, result);
  return result;
}

void ArchiveSectionRecords::LoadTableRecord(int16_t t) {
  archive::LoadTableRecord(ops_, t);
}

void ArchiveSectionRecords::WriteNewRecord(int16_t t) {
  ops_.areas().SetCurrentTable(t);
  writer_.WriteNewRecord();
}

void ArchiveSectionRecords::WriteExistingRecord(int16_t t) {
  ops_.areas().SetCurrentTable(t);
  writer_.WriteExistingRecord();
}

void ArchiveSectionRecords::SetNextMovementNumber(int16_t t) {
  archive::SetNextMovementNumber(ops_, flags_, t);
}

bool ArchiveSectionRecords::ReadRowByKey(int16_t t, int16_t k, const std::string& key) {
  records::TableAreas& areas = ops_.areas();
  const int16_t previous = areas.current_table();
  areas.SetCurrentTable(t);
  std::string sent = key, position, found;
  const bool read = ops_.GetEqual(position, k, sent, found) == 0;
  if (read) {
    areas.SetPosition(t, position);
    areas.ClearChanged(t);
  } else {
    // A failed lookup empties the area, so the caller cannot take an earlier row's fields for the
    // one it asked for.
    areas.ClearArea(t);
  }
  areas.SetCurrentTable(previous);
  return read;
}

}  // namespace xfr::sections
