// The program folder: both definition sets compiled from their sources, and the message catalogue and
// field texts as the installation data ships them. These are program files: a new setup writes them again.

#include <vector>

#include "defc/definition_sources.h"
#include "platform/files.h"
#include "platform/ini_document.h"
#include "records/definition_writer.h"
#include "setup/installation.h"

namespace xfr::setup {
namespace {

struct ShippedFile {
  const char* source;  // below the data folder
  const char* name;    // in the program folder
};
constexpr ShippedFile kShippedFiles[] = {
    {"messages/MESSAGGI.XML", "MESSAGGI.XML"},
    {"fields/TABTRAK.XML", "TABTRAK.XML"},
};

}  // namespace

Status WriteProgramFiles(Installation& in) {
  std::string folder;
  Status status = in.Host(in.ProgramFolder(), &folder);
  if (!status.ok()) return status;

  const char* names[] = {"740", kApplicationCode};
  std::vector<records::DefinitionSet> sets(2);
  for (size_t i = 0; i < sets.size(); ++i) {
    status = defc::ReadDefinitionSources(in.options.data_dir + "/definitions/" + names[i], names[i], &sets[i]);
    if (!status.ok()) return status;
  }
  status = defc::CheckDisjoint(sets[0], sets[1]);
  for (size_t i = 0; status.ok() && i < sets.size(); ++i) status = records::WriteDefinitionSet(sets[i], folder);
  if (!status.ok()) return status;

  for (const ShippedFile& file : kShippedFiles) {
    std::string text;
    const std::string source = in.options.data_dir + "/" + file.source;
    status = platform::ReadWholeFile(source, &text);
    if (status.ok()) status = platform::WriteWholeFile(folder + "/" + file.name, text);
    if (!status.ok()) return status;
  }
  return Status::Ok();
}

}  // namespace xfr::setup
