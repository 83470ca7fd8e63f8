#pragma once
// What one unit of work changed, kept so that the change can be put back: per record the bytes that differ
// between the record as the unit found it and as it left it (a record made or removed whole), and the same
// for the return's mark file. Encoded as one byte string per unit.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace xfr::archive {

// At `offset`, the bytes `before` were replaced by `after` (of other lengths at a record's end).
struct ImageSegment {
  uint32_t offset = 0;
  std::string before, after;
};

enum class ImageKind : char {
  kUpdated = 'U',   // the record was read, then rewritten
  kInserted = 'I',  // made by the unit: `after` of its one segment is the whole record
  kDeleted = 'D',   // removed by the unit: `before` of its one segment is the whole record
  kUnseen = 'B',    // written or removed without being read first: what it held before is not known
  kMarks = 'M',     // the mark file at `position` (Windows form); an empty side: no file
};

struct UnitImage {
  ImageKind kind = ImageKind::kUpdated;
  int16_t file = 0, table = 0;
  std::string position;  // the record's position in its file, or the mark file's path
  std::vector<ImageSegment> segments;
};

// The segments that turn `before` into `after`: runs of differing bytes, close runs joined.
std::vector<ImageSegment> DiffImages(std::string_view before, std::string_view after);
// Whether `current` holds every segment's `after` (it is as the unit left it where the unit changed it).
bool HoldsAfter(std::string_view current, const std::vector<ImageSegment>& segments);
// `current` with every segment's `after` put back to `before`, last segment first.
std::string PutBefore(std::string current, const std::vector<ImageSegment>& segments);

std::string EncodeUnitImages(const std::vector<UnitImage>& images);
// False when `bytes` is not what EncodeUnitImages made.
bool DecodeUnitImages(std::string_view bytes, std::vector<UnitImage>* images);

}  // namespace xfr::archive
