/*
 * Checks that a diff of two record images can be undone, that a later change to the record is
 * noticed, and that encoded images come back as they were. The tests follow the order of use:
 * diff, check, put back, then encode and decode. They work on strings in memory and need no
 * archive.
 */
#include "archive/unit_images.h"

#include <gtest/gtest.h>

namespace xfr::archive {
namespace {

TEST(UnitImages, SegmentsPutTheRecordBackAndKeepOnlyWhatDiffers) {
  const std::string record(200, 'a');
  std::string near = record, far = record, longer = record + "tail", shorter = record.substr(0, 150);
  near[10] = 'x';
  near[13] = 'y';
  far[10] = 'x';
  far[150] = 'y';
  // The bytes at 10 and 13 are close enough to share one segment, those at 10 and 150 are not. A
  // record made or removed whole has one empty side and still gives one segment.
  const struct {
    const char* name;
    std::string before, after;
    size_t segments;
  } cases[] = {
      {"same", record, record, 0},         {"two close bytes", record, near, 1}, {"two far bytes", record, far, 2},
      {"longer", record, longer, 1},       {"shorter", record, shorter, 1},      {"made", "", record, 1},
      {"removed", record, "", 1},
  };
  for (const auto& c : cases) {
    const std::vector<ImageSegment> segments = DiffImages(c.before, c.after);
    EXPECT_EQ(segments.size(), c.segments) << c.name;
    EXPECT_TRUE(HoldsAfter(c.after, segments)) << c.name;
    EXPECT_EQ(PutBefore(c.after, segments), c.before) << c.name;
    size_t kept = 0;
    for (const ImageSegment& s : segments) kept += s.before.size() + s.after.size();
    EXPECT_LE(kept, std::max(c.before.size(), c.after.size())) << c.name << ": never two whole copies";
  }
}

TEST(UnitImages, AChangeInsideASegmentIsSeenAndOneOutsideIsNot) {
  const std::string before(100, 'a');
  std::string after = before;
  after[40] = 'n';
  const std::vector<ImageSegment> segments = DiffImages(before, after);
  // Byte 40 lies in the segment and byte 90 outside it, so the first change is seen and the second
  // passes.
  std::string inside = after, outside = after;
  inside[40] = 'h';
  outside[90] = 'h';
  EXPECT_FALSE(HoldsAfter(inside, segments));
  EXPECT_TRUE(HoldsAfter(outside, segments));
  // Cut to 20 bytes, the record ends before the changed byte at 40, which must count as a
  // mismatch.
  EXPECT_FALSE(HoldsAfter(after.substr(0, 20), segments));
}

TEST(UnitImages, EncodedImagesDecodeAsTheyWereAndDamageIsRefused) {
  // The first position holds NUL bytes, so it is built with its length; from the plain literal the
  // string would end after one byte.
  std::vector<UnitImage> images = {
      {ImageKind::kUpdated, 3, 88, std::string("\x01\x00\x00\x00", 4), DiffImages("abcdef", "abXdef")},
      {ImageKind::kInserted, 7, 15, "\x02", DiffImages("", std::string(300, '\0') + "ab" + std::string(9, ' ') + "c")},
      {ImageKind::kMarks, 0, 0, "D:\\STUDIO\\COLORDATA0001.XML", DiffImages("<a/>", "<b/>")},
  };
  const std::string bytes = EncodeUnitImages(images);
  std::vector<UnitImage> decoded;
  ASSERT_TRUE(DecodeUnitImages(bytes, &decoded));
  ASSERT_EQ(decoded.size(), images.size());
  for (size_t i = 0; i < images.size(); ++i) {
    EXPECT_EQ(decoded[i].kind, images[i].kind);
    EXPECT_EQ(decoded[i].file, images[i].file);
    EXPECT_EQ(decoded[i].table, images[i].table);
    EXPECT_EQ(decoded[i].position, images[i].position);
    ASSERT_EQ(decoded[i].segments.size(), images[i].segments.size());
    for (size_t s = 0; s < images[i].segments.size(); ++s) {
      EXPECT_EQ(decoded[i].segments[s].offset, images[i].segments[s].offset);
      EXPECT_EQ(decoded[i].segments[s].before, images[i].segments[s].before);
      EXPECT_EQ(decoded[i].segments[s].after, images[i].segments[s].after);
    }
  }
  for (size_t cut : {size_t{0}, size_t{1}, bytes.size() / 2, bytes.size() - 1}) {
    EXPECT_FALSE(DecodeUnitImages(bytes.substr(0, cut), &decoded)) << cut;
  }
  EXPECT_FALSE(DecodeUnitImages(bytes + "x", &decoded));
  // The second image alone carries 312 bytes, 300 of them NULs.
  EXPECT_LT(bytes.size(), 100u) << "runs of one byte are kept short";
}

}  // namespace
}  // namespace xfr::archive
