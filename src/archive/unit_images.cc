/*
 * Describes a changed record by the byte ranges that differ, and turns lists of such changes into
 * compact bytes and back. DiffImages makes the segments from the two versions; to undo, HoldsAfter
 * first confirms that the record still shows the later bytes, then PutBefore restores the earlier
 * ones. EncodeUnitImages and DecodeUnitImages mirror each other field by field, so a change of
 * layout must be made in both, and bytes already stored in the old layout would no longer decode.
 */
#include "archive/unit_images.h"

#include <algorithm>

namespace xfr::archive {
namespace {

// Differing runs this close are kept as one: a segment's own lengths cost about as much.
constexpr size_t kJoinGap = 6;
// No record or mark file is near this long: a length beyond it is damage, not a side to make.
constexpr uint64_t kMostPacked = uint64_t{1} << 30;

// Seven bits go in each byte, lowest first, with the high bit set while more follow: 300 becomes
// AC 02 in hex, and 0 still takes one byte.
void PutNumber(uint64_t value, std::string* out) {
  while (value >= 0x80) {
    out->push_back(static_cast<char>((value & 0x7f) | 0x80));
    value >>= 7;
  }
  out->push_back(static_cast<char>(value));
}

void PutBytes(std::string_view bytes, std::string* out) {
  PutNumber(bytes.size(), out);
  out->append(bytes);
}

// Records are mostly runs of blanks and zeros: a side is kept as pieces, each a run of one byte repeated
// (length * 2 + 1, the byte) or bytes as they are (length * 2, the bytes), after its whole length.
constexpr size_t kShortestRun = 4;

// "AB", five blanks and "C" become 8 (the whole length), 4 "AB", 11 and one blank, 2 "C".
void PutPacked(std::string_view bytes, std::string* out) {
  PutNumber(bytes.size(), out);
  size_t literal = 0;  // where the bytes not yet written begin
  size_t i = 0;
  while (i < bytes.size()) {
    size_t run = 1;
    while (i + run < bytes.size() && bytes[i + run] == bytes[i]) ++run;
    // The start of the literal stays where it is, so short runs join the bytes around them in one
    // piece.
    if (run < kShortestRun) {
      i += run;
      continue;
    }
    if (literal < i) {
      PutNumber((i - literal) * 2, out);
      out->append(bytes.substr(literal, i - literal));
    }
    PutNumber(run * 2 + 1, out);
    out->push_back(bytes[i]);
    i += run;
    literal = i;
  }
  if (literal < bytes.size()) {
    PutNumber((bytes.size() - literal) * 2, out);
    out->append(bytes.substr(literal));
  }
}

// A cursor over bytes it does not own, so they must outlive it. at_ never passes the end, which
// keeps the subtractions from size() from wrapping. A read that returns false may already have
// moved the cursor, so decoding has to stop there.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}
  bool Number(uint64_t* value) {
    *value = 0;
    // Ten bytes are the most a 64-bit value needs; a tenth that still announces another is
    // refused.
    for (int shift = 0; shift < 64; shift += 7) {
      if (at_ >= bytes_.size()) return false;
      const unsigned char c = static_cast<unsigned char>(bytes_[at_++]);
      *value |= uint64_t{c & 0x7fu} << shift;
      if ((c & 0x80) == 0) return true;
    }
    return false;
  }
  bool Bytes(std::string* out) {
    uint64_t length = 0;
    if (!Number(&length) || length > bytes_.size() - at_) return false;
    out->assign(bytes_.substr(at_, length));
    at_ += length;
    return true;
  }
  bool Packed(std::string* out) {
    uint64_t length = 0;
    if (!Number(&length) || length > kMostPacked) return false;
    out->clear();
    while (out->size() < length) {
      uint64_t piece = 0;
      // A piece of length zero would add nothing and is refused; one longer than what remains is
      // refused too, so the result ends at exactly the announced length.
      if (!Number(&piece) || piece / 2 == 0 || piece / 2 > length - out->size()) return false;
      if (piece % 2 == 1) {
        char c = 0;
        if (!Char(&c)) return false;
        out->append(piece / 2, c);
      } else {
        if (piece / 2 > bytes_.size() - at_) return false;
        out->append(bytes_.substr(at_, piece / 2));
        at_ += piece / 2;
      }
    }
    return true;
  }
  bool Char(char* c) {
    if (at_ >= bytes_.size()) return false;
    *c = bytes_[at_++];
    return true;
  }
  bool done() const { return at_ == bytes_.size(); }

 private:
  std::string_view bytes_;
  size_t at_ = 0;
};

// Checked before a stored byte is cast to ImageKind; a new kind must be added here or its units
// will not decode.
bool KnownKind(char c) {
  return c == 'U' || c == 'I' || c == 'D' || c == 'B' || c == 'M';
}

}  // namespace

// Segments come out in rising offset order without overlapping, and equal inputs give none.
// "abcdefghij" against "aXcdefYhij" differs at 1 and 6; the four equal bytes between are within
// kJoinGap, so one segment results: offset 1, "bcdefg" and "XcdefY".
std::vector<ImageSegment> DiffImages(std::string_view before, std::string_view after) {
  std::vector<ImageSegment> segments;
  const size_t common = std::min(before.size(), after.size());
  size_t i = 0;
  while (i < common) {
    if (before[i] == after[i]) {
      ++i;
      continue;
    }
    size_t end = i + 1, same = 0;
    // The end moves only on a differing byte, so equal bytes after the last difference stay out.
    // Six equal bytes are still bridged, a seventh closes the segment.
    for (size_t j = end; j < common && same <= kJoinGap; ++j) {
      if (before[j] == after[j]) {
        ++same;
      } else {
        end = j + 1;
        same = 0;
      }
    }
    segments.push_back({static_cast<uint32_t>(i), std::string(before.substr(i, end - i)),
                        std::string(after.substr(i, end - i))});
    i = end;
  }
  if (before.size() != after.size()) {
    // The tail that only one side has goes with a segment that reaches it.
    if (!segments.empty() && segments.back().offset + segments.back().before.size() + kJoinGap >= common) {
      ImageSegment& last = segments.back();
      last.before = std::string(before.substr(last.offset));
      last.after = std::string(after.substr(last.offset));
    } else {
      // One side is empty here: "AAAA" growing to "AAAABB" gives offset 4, "" and "BB". Only the
      // last segment can change the length.
      segments.push_back(
          {static_cast<uint32_t>(common), std::string(before.substr(common)), std::string(after.substr(common))});
    }
  }
  return segments;
}

// Compares the segments alone; bytes outside them may have changed unnoticed, unless the length
// was part of the change. The offset is tested first because substr throws when it lies beyond the
// end.
bool HoldsAfter(std::string_view current, const std::vector<ImageSegment>& segments) {
  for (const ImageSegment& s : segments) {
    if (s.offset > current.size() || current.substr(s.offset, s.after.size()) != s.after) return false;
    // A segment that changed the length ends the record.
    if (s.before.size() != s.after.size() && s.offset + s.after.size() != current.size()) return false;
  }
  return true;
}

// Expects a record that passed HoldsAfter: replace throws for an offset beyond the end and
// otherwise overwrites whatever is there. Going from last to first keeps earlier offsets valid
// when a replacement changes the length.
std::string PutBefore(std::string current, const std::vector<ImageSegment>& segments) {
  for (auto s = segments.rbegin(); s != segments.rend(); ++s) current.replace(s->offset, s->after.size(), s->before);
  return current;
}

std::string EncodeUnitImages(const std::vector<UnitImage>& images) {
  std::string out;
  PutNumber(images.size(), &out);
  for (const UnitImage& image : images) {
    out.push_back(static_cast<char>(image.kind));
    // Going through uint16_t keeps a negative number short: -1 is written as 65535, within the
    // decoder's limit, and its cast to int16_t brings -1 back.
    PutNumber(static_cast<uint16_t>(image.file), &out);
    PutNumber(static_cast<uint16_t>(image.table), &out);
    PutBytes(image.position, &out);
    PutNumber(image.segments.size(), &out);
    for (const ImageSegment& s : image.segments) {
      PutNumber(s.offset, &out);
      PutPacked(s.before, &out);
      PutPacked(s.after, &out);
    }
  }
  return out;
}

// On false the list may hold images read only in part and must not be used. An empty list is the
// single byte 0, while empty input is refused.
bool DecodeUnitImages(std::string_view bytes, std::vector<UnitImage>* images) {
  images->clear();
  Reader in(bytes);
  uint64_t count = 0;
  // Each image takes more than one byte, so a count above the input's size cannot be true.
  if (!in.Number(&count) || count > bytes.size()) return false;
  for (uint64_t i = 0; i < count; ++i) {
    UnitImage& image = images->emplace_back();
    char kind = 0;
    uint64_t file = 0, table = 0, segments = 0;
    // The order of these tests is the order of reading, and must stay that of EncodeUnitImages.
    if (!in.Char(&kind) || !KnownKind(kind) || !in.Number(&file) || file > 0xffff || !in.Number(&table) ||
        table > 0xffff || !in.Bytes(&image.position) || !in.Number(&segments) || segments > bytes.size()) {
      return false;
    }
    image.kind = static_cast<ImageKind>(kind);
    image.file = static_cast<int16_t>(file);
    image.table = static_cast<int16_t>(table);
    for (uint64_t s = 0; s < segments; ++s) {
      ImageSegment& segment = image.segments.emplace_back();
      uint64_t offset = 0;
      if (!in.Number(&offset) || offset > 0xffffffffu || !in.Packed(&segment.before) || !in.Packed(&segment.after)) {
        return false;
      }
      segment.offset = static_cast<uint32_t>(offset);
    }
  }
  // Bytes left over after the last image also make the whole input invalid.
  return in.done();
}

}  // namespace xfr::archive
