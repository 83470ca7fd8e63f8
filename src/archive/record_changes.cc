/*
 * Follows the records of one unit of work and turns them into field changes for a report and into
 * byte images for an undo. RecordRead, RecordWritten and RecordDeleted feed one map of images by
 * file and position: the bytes before the unit's first write, the bytes after its last one, and
 * the order of the first write. TakeChanges compares the two sides field by field and then empties
 * everything, while Images only looks. FieldKept works beside the map and takes a field out of the
 * comparison for the whole table.
 */
#include "archive/record_changes.h"

#include <algorithm>

#include "environment/text.h"

namespace xfr::archive {
namespace {

bool IsNumberField(const records::TableDefinitions& definitions, int16_t table, int field) {
  const int base = definitions.GetFieldDescriptor(table, field).BaseType();
  return !(records::IsTextBaseType(base) || base == records::kTypeDate || base == records::kTypeMemo);
}

// A text of blanks reads like no value at all: a new record's blank text fields change nothing.
bool SameValue(const std::string& a, const std::string& b) {
  return a == b || (NullText(a) && NullText(b));
}

}  // namespace

void RecordChanges::RecordRead(int16_t table, int16_t file, const std::string& position, std::string_view record) {
  // The lookup creates the image at first sight, with `written` at -1. Reading the record again
  // before the unit writes it replaces `original`, so the last such read is the "before" side.
  Image& image = images_[{file, position}];
  if (image.written >= 0) return;  // what the unit wrote itself
  image.table = table;
  image.existed = true;
  image.original.assign(record);
  image.live = true;  // `current` waits for a write: a record only read is never compared
}

void RecordChanges::RecordWritten(int16_t table, int16_t file, const std::string& position, std::string_view record,
                                  bool inserted) {
  Image& image = images_[{file, position}];
  // Only the first write settles order, origin and visibility. A record inserted and then updated
  // by the unit thus stays an insert, with the updated bytes in `current`.
  if (image.written < 0) {
    image.written = writes_++;
    image.table = table;
    // An update of a record never read lists every field it holds: nothing is hidden.
    image.inserted = inserted;
    image.unseen = !inserted && !image.existed;
    // An insert at a position that had been read before drops the old bytes: what was read there
    // is not the earlier state of the new record.
    if (inserted || !image.existed) {
      image.existed = false;
      image.original.clear();
    }
  }
  // A record deleted earlier in the unit and written again at the same position becomes live
  // again. It keeps its `original`, so it compares as an update.
  image.live = true;
  image.current.assign(record);
}

void RecordChanges::RecordDeleted(int16_t table, int16_t file, const std::string& position) {
  auto found = images_.find({file, position});
  // A record deleted unseen has no value to show.
  if (found == images_.end() || !found->second.existed) {
    // Two cases leave an unseen delete: a record not known at all, and one the unit updated
    // without having read it. A record the unit itself inserted is just erased below, as if it had
    // not been there.
    if (found == images_.end() || found->second.unseen) {
      unseen_deletes_.push_back({ImageKind::kUnseen, file, table, position, {}});
    }
    if (found != images_.end()) images_.erase(found);
    return;
  }
  Image& image = found->second;
  // A delete counts as a write and takes the next order number, unless the unit had already
  // written the record. `original` stays, as it is the only side left to compare.
  if (image.written < 0) image.written = writes_++;
  image.table = table;
  image.live = false;
  image.current.clear();
}

void RecordChanges::FieldKept(int16_t table, int field, const std::string& value) {
  // The first value kept for a field of a table wins and later calls are ignored. The pair names
  // no record, so Compare leaves the field out for every record of that table.
  if (!kept_fields_.insert({table, field}).second) return;
  FieldChange change;
  change.table = table;
  change.field = field;
  change.numeric = IsNumberField(areas_.definitions(), table, field);
  change.before = change.after = value;
  change.kept = true;
  kept_.push_back(std::move(change));
}

// The bytes of key 1 cut straight from a record image, without touching the table areas. POS
// counts from 1: a segment with POS 3 and LEN 4 gives bytes 2 to 5. A record too short for a
// segment gives the bytes it has.
std::string RecordChanges::KeyOne(int16_t table, std::string_view record) const {
  const records::TableDefinitions& definitions = areas_.definitions();
  std::string key;
  for (const records::DesSeg& segment : definitions.KeySegments(definitions.NRTABIDX(table), 1)) {
    size_t at = static_cast<size_t>(std::max(segment.POS - 1, 0));
    if (at < record.size()) key.append(record.substr(at, static_cast<size_t>(std::max<int16_t>(segment.LEN, 0))));
  }
  return key;
}

// `before` and `after` are the same image for a record changed in place, and a deleted image with
// its replacement for a replaced row. Only the `original` of the first and the `current` of the
// second are used.
void RecordChanges::Compare(int16_t table, const Image* before, const Image* after, std::vector<FieldChange>* changes) {
  const bool had = before != nullptr && before->existed;
  const bool has = after != nullptr && after->live;
  std::vector<records::TableAreas::FieldTextChange>& differing = differing_;
  if (had && has) {
    areas_.DifferingFieldTexts(table, before->original, after->current, &differing);
  } else if (!had && !has) {
    return;
  } else if (areas_.NulRecordReadsNull(table)) {
    // A record only on one side is compared with one of NULs, whose fields read as no value: the fields that
    // differ from it are those with a value.
    areas_.DifferingFieldTexts(table, had ? std::string_view(before->original) : std::string_view(),
                               has ? std::string_view(after->current) : std::string_view(), &differing);
    // The side without a record is emptied, whatever text its NULs gave, because a FieldChange
    // shows a missing record as an empty text.
    for (records::TableAreas::FieldTextChange& change : differing) (had ? change.after : change.before).clear();
  } else {
    // Here a record of NULs would not read as no value, so the texts of the one existing side are
    // taken and the null ones skipped. Index 0 is field 1.
    const std::vector<std::string> texts = areas_.FieldTexts(table, had ? before->original : after->current);
    differing.clear();
    for (size_t i = 0; i < texts.size(); ++i) {
      if (NullText(texts[i])) continue;
      records::TableAreas::FieldTextChange& change = differing.emplace_back();
      change.field = static_cast<int>(i) + 1;
      (had ? change.before : change.after) = texts[i];
    }
  }
  for (records::TableAreas::FieldTextChange& change : differing) {
    if (SameValue(change.before, change.after)) continue;
    if (kept_fields_.count({table, change.field}) != 0) continue;
    changes->push_back({table, change.field, IsNumberField(areas_.definitions(), table, change.field),
                        std::move(change.before), std::move(change.after), false});
  }
}

std::vector<FieldChange> RecordChanges::TakeChanges() {
  std::vector<const Image*> written;
  for (const auto& [where, image] : images_) {
    if (image.written >= 0) written.push_back(&image);
  }
  std::sort(written.begin(), written.end(), [](const Image* a, const Image* b) { return a->written < b->written; });
  // A record deleted and one inserted under the same key (rows replaced) compare as one record.
  std::map<std::pair<int16_t, std::string>, const Image*> inserted_by_key;
  for (const Image* image : written) {
    if (!image->existed && image->live) inserted_by_key[{image->table, KeyOne(image->table, image->current)}] = image;
  }
  std::set<const Image*> paired;
  std::map<const Image*, const Image*> replaced_by;
  for (const Image* image : written) {
    // Only records that existed and are gone look for a replacement.
    if (!image->existed || image->live) continue;
    auto match = inserted_by_key.find({image->table, KeyOne(image->table, image->original)});
    // Each inserted record serves one deleted record. If two deleted ones share a key, the one
    // written first gets the match and the other is listed as a plain delete.
    if (match == inserted_by_key.end() || !paired.insert(match->second).second) continue;
    replaced_by[image] = match->second;
  }
  std::vector<FieldChange> changes;
  for (const Image* image : written) {
    // A replacement has its comparison at the place of the record it replaces, so it is passed
    // over here.
    if (paired.count(image) != 0) continue;
    auto replacement = replaced_by.find(image);
    Compare(image->table, image, replacement == replaced_by.end() ? image : replacement->second, &changes);
  }
  changes.insert(changes.end(), kept_.begin(), kept_.end());
  Discard();
  return changes;
}

// Unlike TakeChanges, this pairs nothing: an image names its file and position, so a deleted row
// and its replacement stay two entries.
std::vector<UnitImage> RecordChanges::Images() const {
  std::vector<std::pair<int, UnitImage>> written;
  for (const auto& [where, image] : images_) {
    if (image.written < 0) continue;
    UnitImage unit{ImageKind::kUpdated, where.first, image.table, where.second, {}};
    if (image.unseen) {
      unit.kind = ImageKind::kUnseen;
    } else if (image.inserted) {
      if (!image.live) continue;  // made and removed by the unit itself
      unit.kind = ImageKind::kInserted;
      unit.segments = DiffImages("", image.current);
    } else if (!image.live) {
      unit.kind = ImageKind::kDeleted;
      unit.segments = DiffImages(image.original, "");
    } else {
      unit.segments = DiffImages(image.original, image.current);
      if (unit.segments.empty()) continue;  // rewritten as it was
    }
    written.emplace_back(image.written, std::move(unit));
  }
  std::sort(written.begin(), written.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<UnitImage> images;
  images.reserve(written.size() + unseen_deletes_.size());
  for (auto& [order, image] : written) images.push_back(std::move(image));
  // Unseen deletes carry no write number and therefore follow the ordered images.
  images.insert(images.end(), unseen_deletes_.begin(), unseen_deletes_.end());
  return images;
}

void RecordChanges::Discard() {
  images_.clear();
  unseen_deletes_.clear();
  writes_ = 0;
  kept_.clear();
  kept_fields_.clear();
}

}  // namespace xfr::archive
