// The mark file read as text against the XML tree: a file the text reader takes must give, after the same
// marks, the file the tree gives for it (the tree is made to read it by a declaration in front).

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz_support.h"
#include "sections/business/mark_sheet.h"
#include "sections/business/marks.h"
#include "support/return_fixture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace xfr;
  const std::string_view text = fuzz::Bytes(data, size);
  sections::MarkSheet sheet;
  if (text.empty() || !sheet.Load(text)) return 0;
  static testing::ReturnFixture f;
  static std::optional<sections::MarkFileEntry> entry =
      sections::MarkFileEntry{"D:", "\\STUDIO\\2022\\740-2022", std::nullopt};
  static sections::Marks marks(*f.t.env, f.settings, f.flags, f.areas, [] { return entry; });
  const std::string path = f.folder_host + "/ARCHIVI/001/COLORDATA0012.XML";
  std::string written[2];
  for (int layout = 0; layout < 2; ++layout) {
    const std::string declaration = layout == 0 ? "" : "<?xml version=\"1.0\"?>";
    fuzz::WriteScratch(path, declaration + std::string(text));
    marks.SetMarkSource("C&\"<>");
    marks.OpenMarks(true);
    // A table and field the input may hold already, and values that need escaping.
    const int16_t table = 15;
    f.areas.SetCurrentTable(table);
    f.areas.NewRecord(table);
    f.areas.SetFieldText(table, 11, size > 0 && data[0] % 2 ? "A & <B> \"C\"\t\n" : "");
    f.areas.SetFieldNumber(table, 23, static_cast<double>(size % 7));
    for (int field : {23, 11, 24, 23}) marks.MarkField(f.areas.Buffer(table), field);
    written[layout] = marks.CurrentMarksText();
    marks.DiscardMarks();
    f.areas.ClearArea(table);
  }
  if (written[0] != written[1]) {
    std::fprintf(stderr, "text reader:\n%s\ntree:\n%s\n", written[0].c_str(), written[1].c_str());
    std::abort();
  }
  return 0;
}
