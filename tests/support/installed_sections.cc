/*
 * Builds a complete installation in a temporary folder and runs section transfers against it. The
 * constructor goes from settings to files, definitions, areas, marks and report, each step using
 * the ones before. Run then takes one input record through a transfer, and the other methods read
 * what it left in the archive, the control record or the report. They share one set of table
 * areas, so Stored and EditByHand overwrite whatever their table's area held.
 */
#include "support/installed_sections.h"

#include <filesystem>

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include "platform/codepage.h"
#include "platform/files.h"
#include "records/record_buffer.h"
#include "report/negative_amount.h"
#include "support/temp_dir.h"

namespace xfr::testing {
namespace {

const std::string kCompiled = XFRCONT_DEFINITIONS_DIR;
const char* kFolder = "/STUDIO/2022/740-2022";

// A failed copy is reported with its source path but does not stop the setup, so later load
// failures may only be its consequence.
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
  // This also creates the installation folder above it, which the copies below need.
  std::filesystem::create_directories(folder + "/ARCHIVI/001");
  for (const std::string set : {"740", "TCO"}) {
    for (const char* kind : {"FIL_", "IND_", "TAB_", "CMB_"}) Copy(kCompiled + "/" + kind + set + ".XML", folder + "/" + kind + set + ".XML");
    for (const char* kind : {"VET_", "ILI_"}) Copy(kCompiled + "/" + kind + set + ".TAB", folder + "/" + kind + set + ".TAB");
  }
  Copy(SourceDir() + "/data/messages/MESSAGGI.XML", folder + "/MESSAGGI.XML");
  // The field vectors of both sets are loaded before the table definitions of either, and the
  // areas are created only when both are in.
  for (const char* set : {"740", "TCO"}) EXPECT_TRUE(definitions.LoadFieldVectors(set, "D:", settings).ok());
  for (const char* set : {"740", "TCO"}) EXPECT_TRUE(definitions.LoadTableDefinitions(set, "D:", settings).ok());
  areas.CreateAreas();
  areas.SetTextOptions(true, true);
  areas.SetKeyPadre(kRootTable, "0012");
  record.DeclarationKind = 1;
  marks.SetMarkSource(sections::kMarkSourceAccounting);
  marks.InstallForceDataMerge();
  record.CurrentFiscalCode = "RSSMRA80A01H501U ";
  // The same return as key "0012" above; MarkFile has that number in its file name as well.
  record.CurrentDeclarationNumber = 12;
  // The texts are keyed by table and field number and turned from pugixml's UTF-8 into code page
  // 1252. A missing number reads as 0, and a repeated pair keeps the last text.
  pugi::xml_document texts;
  EXPECT_TRUE(texts.load_file((SourceDir() + "/data/fields/TABTRAK.XML").c_str()));
  for (pugi::xml_node table : texts.child("TABTRAK").children("Tabella"))
    for (pugi::xml_node field : table.children("Campo"))
      field_texts[{table.attribute("Num").as_int(), field.attribute("Ip").as_int()}] =
          platform::Utf8ToCp1252(field.attribute("Descr").as_string());
  EXPECT_TRUE(report.Create(t.Drive('D') + "/IMPOR001.TXT").ok());
  // The callback holds `this`, so the object must stay where it was built. A field without a text
  // is reported with an empty one.
  services.SetNegativeAmountReport([this](const records::ClsRs& input, int field, double amount) {
    ReportNegativeAmount(report, record, amount, input, static_cast<int16_t>(field), [this](int16_t table, int f) {
      auto it = field_texts.find({table, f});
      return it == field_texts.end() ? std::string() : it->second;
    });
  });
}

std::vector<std::string> InstalledSections::ReportLines() {
  // Binary mode keeps the CR LF pairs the loop splits at. Text after the last pair is left out:
  // "A\r\n\r\nB" gives "A" and an empty line, but not "B".
  std::ifstream in(report.host_path(), std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  std::vector<std::string> lines;
  std::string text = content.str();
  for (size_t at = 0, end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
    lines.push_back(text.substr(at, end - at));
  return lines;
}

bool InstalledSections::Run(int16_t input_table, const std::string& input,
                            const std::function<bool(sections::SectionContext&)>& transfer) {
  std::string text = input;
  // Pads or cuts to the table's record length: for a length of 30, ten characters gain 20 blanks
  // and forty lose their last 10.
  text.resize(static_cast<size_t>(definitions.NRTABLEN(input_table)), ' ');
  areas.LoadRecord(input_table, text);
  areas.ClearArea(sections::kControlTable);
  areas.NewRecord(sections::kControlTable);
  marks.OpenMarks(true);
  flags.InTransfer = true;
  // The result is kept because the marks are saved even when the transfer gives false. Whether the
  // saving worked goes to marks_saved and does not change what Run returns.
  const bool done = transfer(context);
  flags.InTransfer = false;
  marks_saved = marks.SaveMarks();
  return done;
}

std::string InstalledSections::MarkFile() const {
  // The archive and return numbers are written out here, so a change of either in the constructor
  // must be made here too.
  return t.Drive('D') + kFolder + "/ARCHIVI/001/COLORDATA0012.XML";
}

// The parameter t is a table number and hides the member t. The read's result is ignored because a
// missing record is accepted here. The reference is to the shared area, so the next use of that
// table changes what it shows.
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
  // Cleared so that the next transfer has to get the edit from the archive and not from what is
  // left in the area.
  areas.ClearArea(t);
}

std::string InstalledSections::Control(int position, int length) {
  // Valid until the next Run, which clears the control table before its transfer.
  return areas.Buffer(sections::kControlTable).CampoString(position, length);
}

}  // namespace xfr::testing
