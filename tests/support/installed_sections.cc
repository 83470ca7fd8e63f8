#include "support/installed_sections.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "platform/files.h"
#include "records/record_buffer.h"
#include "support/temp_dir.h"

namespace xfr::testing {
namespace {

const std::string kCompiled = XFRCONT_DEFINITIONS_DIR;
const char* kFolder = "/STUDIO/2022/740-2022";

void Copy(const std::string& from, const std::string& to) {
  EXPECT_EQ(platform::CopyHostFile(from, to), 0) << from;
}

}  // namespace

InstalledSections::InstalledSections()
    : marks(*t.env, settings, flags, areas,
            [] { return sections::MarkFileEntry{"D:", "\\STUDIO\\2022\\740-2022", std::nullopt}; }) {
  settings.ProgramDrive = "D:";
  settings.DataDrive = "D:";
  settings.RootFolder = "STUDIO";
  settings.BasePath = "\\STUDIO\\2022\\740-2022";
  settings.ArchiveNumber = "001";
  const std::string folder = t.Drive('D') + kFolder;
  std::filesystem::create_directories(folder + "/ARCHIVI/001");
  for (const std::string set : {"740", "TCO"}) {
    for (const char* kind : {"FIL_", "IND_", "TAB_", "CMB_"}) Copy(kCompiled + "/" + kind + set + ".XML", folder + "/" + kind + set + ".XML");
    for (const char* kind : {"VET_", "ILI_"}) Copy(kCompiled + "/" + kind + set + ".TAB", folder + "/" + kind + set + ".TAB");
  }
  Copy(SourceDir() + "/data/messages/MESSAGGI.XML", folder + "/MESSAGGI.XML");
  for (const char* set : {"740", "TCO"}) EXPECT_TRUE(definitions.LoadFieldVectors(set, "D:", settings).ok());
  for (const char* set : {"740", "TCO"}) EXPECT_TRUE(definitions.LoadTableDefinitions(set, "D:", settings).ok());
  areas.CreateAreas();
  areas.SetTextOptions(true, true);
  areas.SetKeyPadre(kRootTable, "0012");
  record.DeclarationKind = 1;
  marks.SetMarkSource(sections::kMarkSourceAccounting);
  marks.InstallForceDataMerge();
}

bool InstalledSections::Run(int16_t input_table, const std::string& input,
                            const std::function<bool(sections::SectionContext&)>& transfer) {
  std::string text = input;
  text.resize(static_cast<size_t>(definitions.NRTABLEN(input_table)), ' ');
  areas.LoadRecord(input_table, text);
  areas.ClearArea(sections::kControlTable);
  areas.NewRecord(sections::kControlTable);
  marks.OpenMarks(true);
  flags.InTransfer = true;
  const bool done = transfer(context);
  flags.InTransfer = false;
  marks_saved = marks.SaveMarks();
  return done;
}

std::string InstalledSections::MarkFile() const {
  return t.Drive('D') + kFolder + "/ARCHIVI/001/COLORDATA0012.XML";
}

records::ClsRs& InstalledSections::Stored(int16_t t) {
  areas.ClearArea(t);
  archive.ReadTableRecord(t);
  return areas.Buffer(t);
}

void InstalledSections::EditByHand(int16_t t, const std::function<void(records::ClsRs&)>& edit) {
  areas.ClearArea(t);
  EXPECT_EQ(archive.ReadTableRecord(t), 0) << "table " << t << " is stored";
  edit(areas.Buffer(t));
  archive.WriteExistingRecord(t);
  areas.ClearArea(t);
}

std::string InstalledSections::Control(int position, int length) {
  return areas.Buffer(sections::kControlTable).CampoString(position, length);
}

}  // namespace xfr::testing
