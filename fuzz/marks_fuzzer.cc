// The mark file: its parse, and the force-data merge of a record against the marks it holds, then the
// marks written back.

#include <cstdint>

#include "fuzz_support.h"
#include "sections/business/marks.h"
#include "support/return_fixture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace xfr;
  static testing::ReturnFixture f;
  static std::optional<sections::MarkFileEntry> entry =
      sections::MarkFileEntry{"D:", "\\STUDIO\\2022\\740-2022", std::nullopt};
  static sections::Marks marks(*f.t.env, f.settings, f.flags, f.areas, [] { return entry; });
  // The static initialiser runs once, so later inputs reuse the merge installed here instead of
  // installing it again.
  static const bool ready = [] {
    marks.SetMarkSource("CTB");
    marks.InstallForceDataMerge();
    return true;
  }();
  (void)ready;
  fuzz::WriteScratch(f.folder_host + "/ARCHIVI/001/COLORDATA0012.XML", fuzz::Bytes(data, size));

  marks.OpenMarks(true);
  f.areas.SetCurrentTable(15);
  f.areas.NewRecord(15);
  f.areas.SetFieldText(15, 11, "ARCHIVE TEXT");
  f.areas.SetFieldNumber(15, 23, 12.5);
  f.areas.SetFieldNumber(15, 24, 7);
  // Taken while the record still holds the first values and before the transfer flags go up;
  // fields 11 and 23 then differ from it, while 24 stays at 7.
  marks.SetSnapshot(15, f.areas.GetRecord(15));
  f.flags.InTransfer = true;
  f.flags.ForceData = true;
  f.areas.SetFieldText(15, 11, "NEW TEXT");
  f.areas.SetFieldNumber(15, 23, 99.25);
  for (int field : {11, 23, 24}) marks.MarkField(f.areas.Buffer(15), field);
  (void)f.areas.IsChanged(15);
  // The fixture is static, so flags left on would carry over into the next input, whose first
  // values are set with both off.
  f.flags.InTransfer = false;
  f.flags.ForceData = false;
  marks.DiscardSnapshots();
  (void)marks.SaveMarks();
  f.areas.ClearArea(15);
  return 0;
}
