#pragma once
// The field changes of one unit of work, from the records as the record operations read them and as they
// wrote them: a field whose GetFieldText text differs between the record as last read before the unit first
// wrote it and the record as the unit left it is one change. A record the unit deleted and one it inserted
// with the same key 1 are one record. Fields that the force-data merge kept at the user's value are
// changes too, listed as kept (before = after).

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "archive/record_operations.h"
#include "archive/unit_images.h"
#include "records/table_areas.h"

namespace xfr::archive {

struct FieldChange {
  int16_t table = 0;
  int field = 0;
  bool numeric = false;  // the value is a number in plain decimals ("1250.5"), else text
  std::string before;    // empty for a record that did not exist
  std::string after;     // empty for a record that was deleted
  bool kept = false;     // the force-data merge kept the user's value instead of the imported one
};

class RecordChanges : public RecordTraffic {
 public:
  explicit RecordChanges(records::TableAreas& areas) : areas_(areas) {}

  void ReadsBegun() override { Discard(); }
  void RecordRead(int16_t table, int16_t file, const std::string& position, std::string_view record) override;
  void RecordWritten(int16_t table, int16_t file, const std::string& position, std::string_view record,
                     bool inserted) override;
  void RecordDeleted(int16_t table, int16_t file, const std::string& position) override;

  // Field `field` of table `table` keeps the user's value `value` (Windows-1252, as GetFieldText gives it).
  void FieldKept(int16_t table, int field, const std::string& value);

  // The changes since the last Take or Discard, records in the order of their first write, fields in field
  // order, the kept fields last; forgets them.
  std::vector<FieldChange> TakeChanges();
  // Forgets what was seen (a unit rolled back, a new input record).
  void Discard();
  // What the unit changed in each record so far, in the order of its first write, for its undo (call
  // before TakeChanges).
  std::vector<UnitImage> Images() const;

 private:
  struct Image {
    int16_t table = 0;
    bool existed = false;  // the archive had the record before the unit wrote it
    std::string original;  // as last read before the unit's first write
    bool live = false;     // the record is there after the unit's last write
    std::string current;   // as last written
    int written = -1;      // the order of the unit's first write; -1 not written
    bool inserted = false;  // the unit's first write made the record
    bool unseen = false;    // the unit's first write changed a record it had not read
  };
  void Compare(int16_t table, const Image* before, const Image* after, std::vector<FieldChange>* changes);
  std::string KeyOne(int16_t table, std::string_view record) const;

  records::TableAreas& areas_;
  std::map<std::pair<int16_t, std::string>, Image> images_;  // by file and position
  int writes_ = 0;
  std::vector<FieldChange> kept_;
  std::vector<UnitImage> unseen_deletes_;  // records removed without being read
  std::set<std::pair<int16_t, int>> kept_fields_;
  std::vector<records::TableAreas::FieldTextChange> differing_;  // Compare's fields, kept to save allocations
};

}  // namespace xfr::archive
