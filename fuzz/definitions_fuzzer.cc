// The definition sets: the five XML files and the two binary field-vector files. The first byte chooses
// which file of a valid set the rest of the input replaces; the set is then loaded as a run loads it.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "fuzz_support.h"
#include "records/table_definitions.h"
#include "support/test_environment.h"

namespace {

constexpr const char* kFiles[] = {"FIL_TCO.XML", "IND_TCO.XML", "TAB_TCO.XML",
                                  "CMB_TCO.XML", "VET_TCO.TAB", "ILI_TCO.TAB", "DSC_TCO.XML"};

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace xfr;
  static testing::TestEnvironment t;
  static const std::string folder = t.Drive('C') + "/STUDIO/2022/740-2022";
  static const std::map<std::string, std::string> originals = [] {
    std::map<std::string, std::string> files;
    for (const char* name : kFiles) files[name] = Slurp(std::string(XFRCONT_DEFINITIONS_DIR) + "/" + name);
    files["MESSAGGI.XML"] = Slurp(std::string(XFRCONT_DATA_DIR) + "/messages/MESSAGGI.XML");
    return files;
  }();
  if (size == 0) return 0;
  for (const auto& [name, bytes] : originals) fuzz::WriteScratch(folder + "/" + name, bytes);
  fuzz::WriteScratch(folder + "/" + kFiles[data[0] % std::size(kFiles)], fuzz::Bytes(data + 1, size - 1));

  RunSettings settings;
  settings.BasePath = "\\STUDIO\\2022\\740-2022";
  records::TableDefinitions definitions(*t.env);
  try {
    if (definitions.LoadFieldVectors("TCO", "C:", settings).ok() &&
        definitions.LoadTableDefinitions("TCO", "C:", settings).ok()) {
      for (int16_t table = 801; table <= 819; ++table) {
        (void)definitions.NRTABLEN(table);
        (void)definitions.NRTABIDX(table);
      }
    }
  } catch (const testing::FatalExit&) {
    // A set that cannot be read ends the run through the fatal message: the expected outcome.
  }
  return 0;
}
