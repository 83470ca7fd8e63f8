// The field texts TABTRAK.XML and the lookups the archive and the report make in them.

#include <cstdint>

#include "components/archive_db/field_texts.h"
#include "fuzz_support.h"
#include "support/temp_dir.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace xfr;
  static testing::TempDir dir;
  const std::string file = dir / "TABTRAK.XML";
  fuzz::WriteScratch(file, fuzz::Bytes(data, size));
  archive_db::FieldTexts texts;
  std::vector<std::string> problems;
  if (texts.Load(file, "TABTRAK", &problems).ok()) {
    archive_db::rs255 found;
    (void)texts.Find("TABTRAK", "T015.023", &found);
    (void)texts.FindAny("T001.011", &found);
  }
  return 0;
}
