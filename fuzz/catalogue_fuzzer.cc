// The message catalogue MESSAGGI.XML, and a message shown from what it loaded.

#include <cstdint>

#include "environment/messages.h"
#include "fuzz_support.h"
#include "support/test_environment.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace xfr;
  // Built once and shared by later inputs: each one overwrites the same MESSAGGI.XML, while the
  // catalogue is new every time.
  static testing::TestEnvironment t;
  const std::string file = t.Drive('C') + "/MESSAGGI.XML";
  fuzz::WriteScratch(file, fuzz::Bytes(data, size));
  MessageCatalogue catalogue;
  MessageCatalogue::LoadResult loaded = catalogue.Load(file);
  if (loaded.opened) {
    for (int32_t id : {95147, 95205, 90016}) {
      // An opened file need not define these ids, so the pointer is tested before use.
      if (const ClsMsg* message = catalogue.Find(id)) (void)message->Msg.size();
    }
  }
  return 0;
}
