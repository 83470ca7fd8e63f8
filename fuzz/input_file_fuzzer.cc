// The framing of an input file (records of the table's length plus the line end, NUL bytes made blanks)
// and the common header every record is read by: fiscal code and suffix, fiscal-year dates, simulation mark
// and kind.

#include <cstdint>

#include "environment/text.h"
#include "fuzz_support.h"
#include "run/input_files.h"
#include "run/return_key.h"
#include "support/return_fixture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace xfr;
  static testing::ReturnFixture f(true);  // the installation's input layouts
  const std::string file = f.t.Drive('E') + "/EXPORT/740-ANA";
  fuzz::WriteScratch(file, fuzz::Bytes(data, size));
  const int32_t length = f.definitions.NRTABLEN(801) + 2;
  InputRecordReader reader;
  if (!reader.Open(file, length)) return 0;
  std::string text;
  while (reader.Next(&text)) {
    f.areas.LoadRecord(801, text);
    records::ClsRs& input = f.areas.Buffer(801);
    const std::string key = TaxpayerKey(input.CampoString(6, 16), input.CampoString(38, 1));
    (void)IsValidFiscalCode(key);
    (void)TaxpayerXmlName(key);
    (void)YearFirstDate(input.CampoString(40, 8));
    (void)input.CampoString(56, 8);
    (void)input.CampoString(72, 1);
    (void)ToInteger16(NumericValue(input.CampoString(74, 1)));
  }
  return 0;
}
