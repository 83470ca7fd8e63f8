/*
 * Builds a small installation on a temporary D: drive and runs the record operations on it, so
 * that archive tests work against a real database file. The data makes a round trip: a definition
 * set built in memory is written to the folder, loaded back through TableDefinitions, and then
 * drives the table areas and the operations. That path fixes the order of the steps, since files
 * must exist before they are loaded and the areas need loaded definitions. Messages shown during a
 * test are looked up in the environment's log by their bracketed numbers.
 */
#include "support/archive_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "records/definition_writer.h"
#include "support/temp_dir.h"

namespace xfr::archive::testing {

namespace {

// Positions count two per character of the record: position 8 is the fifth character, where key 2
// of file 1 starts.
records::FieldDef Field(int ip, int type, int length, int position) { return {ip, type, length, 0, position}; }

// Segments are numbered from 1 in the order given. Their positions count characters from 1, unlike
// field positions, so {5, 10, 33, 0} covers characters 5 to 14.
records::KeyDef Key(int id, std::initializer_list<std::tuple<int, int, int, int>> segments) {
  records::KeyDef key;
  key.id = id;
  int n = 1;
  for (auto [pos, len, attr, type] : segments) key.segments.push_back({n++, pos, len, attr, type});
  return key;
}

records::FileDef File(int id, const std::string& path, int reclen, const std::string& name, int db = 1) {
  records::FileDef file;
  file.id = id;
  file.db = db;
  file.name = name;
  file.reclen = reclen;
  file.path = path;
  return file;
}

// Each text opens with its own number in brackets, the mark that Count and Last search for; a
// message added without it would be missed by both.
const char kMessages[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Messaggi>\n"
    "<Messaggio Id=\"90004\" Btns=\"48\">[90004] %1</Messaggio>\n"
    "<Messaggio Id=\"90016\" Btns=\"48\">[90016] %1|%2|%3</Messaggio>\n"
    "<Messaggio Id=\"90042\" Btns=\"48\">[90042] %1|%2</Messaggio>\n"
    "<Messaggio Id=\"90043\" Btns=\"48\">[90043] %1</Messaggio>\n"
    "<Messaggio Id=\"90055\" Btns=\"48\">[90055]</Messaggio>\n"
    "<Messaggio Id=\"95205\" Btns=\"48\">[95205] %1|%2</Messaggio>\n"
    "<Messaggio Id=\"95256\" Btns=\"48\">[95256]</Messaggio>\n"
    "</Messaggi>\n";

const char kFieldTexts[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TABTRAK>\n"
    "<Tabella Num=\"1\"><Campo Ip=\"1\" NomeCampo=\"KeyDic\" Descr=\"Numero\"/>"
    "<Campo Ip=\"2\" NomeCampo=\"KeyCodFis\" Descr=\"Codice\"/><Campo Ip=\"3\" NomeCampo=\"TipoDich\" Descr=\"Tipo\"/>"
    "</Tabella>\n"
    "<Tabella Num=\"35\"><Campo Ip=\"4\" NomeCampo=\"Importo\" Descr=\"Importo\"/></Tabella>\n"
    "<Tabella Num=\"88\"><Campo Ip=\"1\" NomeCampo=\"ChiavePadre\" Descr=\"Padre\"/>"
    "<Campo Ip=\"2\" NomeCampo=\"PronSta\" Descr=\"Pronta\"/></Tabella>\n"
    "</TABTRAK>\n";

}  // namespace

records::DefinitionSet SampleSet() {
  records::DefinitionSet set;
  set.name = "740";
  records::FileDef returns = File(1, "ARC", 60, "DIC.DAT");
  returns.keys = {Key(1, {{1, 4, 0, 0}}), Key(2, {{5, 10, 33, 0}})};
  records::FileDef sections = File(35, "ARC", 30, "QUA.DAT");
  sections.keys = {Key(1, {{1, 4, 0, 0}, {5, 3, 0, 0}, {8, 4, 0, 0}})};
  records::FileDef control = File(88, "ARC", 20, "CTL.DAT");
  control.keys = {Key(1, {{1, 4, 0, 0}})};
  set.files = {returns, sections, control, File(90, "TAB", 10, "TAB.DAT"), File(91, "TMP", 10, "TMPxx.DAT"),
               File(92, "DB_", 10, "USR.DAT"), File(93, "OLD", 10, "OLDxxx.DAT"), File(94, "TMP", 10, "MULTI_A.DAT"),
               File(95, "74A", 10, "F201.DAT")};
  for (records::FileDef& file : set.files) {
    if (file.keys.empty()) file.keys = {Key(1, {{1, 4, 0, 0}})};
  }

  records::TableDef root;
  root.id = 1;
  root.file = 1;
  root.len = 60;
  root.fields = {Field(1, 1, 4, 0), Field(2, 1, 10, 8), Field(3, 6, 2, 28), Field(4, 1, 24, 32)};
  // Twelve one-character fields, two positions apart: field 5 is at 80 and field 16 at 80 + 2 * 11
  // = 102, which leaves 104 for field 17.
  for (int ip = 5; ip <= 16; ++ip) root.fields.push_back(Field(ip, 1, 1, 80 + 2 * (ip - 5)));
  root.fields.push_back(Field(17, 106, 2, 104));
  root.fields.push_back(Field(18, 6, 2, 108));
  // Ends the record exactly: 112 / 2 = 56 characters precede it and its own 4 make 60, the table's
  // len.
  root.fields.push_back(Field(19, 1, 4, 112));
  records::TableDef section;
  section.id = 35;
  section.file = 35;
  section.padre = 1;
  section.len = 30;
  section.def = 6;
  section.fields = {Field(1, 1, 4, 0), Field(2, 1, 3, 8), Field(3, 1, 4, 14), Field(4, 8, 8, 22), Field(5, 1, 11, 38)};
  // The copy keeps file, padre, len, def and fields, so both tables share file 35 and differ in id
  // alone.
  records::TableDef other = section;
  other.id = 40;
  records::TableDef ctl;
  ctl.id = 88;
  ctl.file = 88;
  ctl.padre = 1;
  ctl.len = 20;
  ctl.fields = {Field(1, 1, 4, 0), Field(2, 1, 2, 8), Field(3, 1, 1, 12), Field(4, 1, 13, 14)};
  records::TableDef previous;
  previous.id = 299;
  previous.file = 95;
  previous.len = 10;
  previous.fields = {Field(1, 1, 4, 0), Field(2, 1, 6, 8)};
  set.tables = {root, section, other, ctl, previous};
  return set;
}

ArchiveFixture::ArchiveFixture(const records::DefinitionSet& set) {
  settings.ProgramDrive = "D:";
  settings.DataDrive = "D:";
  settings.RootFolder = "STUDIO";
  settings.BasePath = "\\STUDIO\\2022\\740-2022";
  settings.ArchivePath = settings.BasePath + "\\ARCHIVI";
  settings.ArchiveFolderTemplate = settings.ArchivePath + "\\xxx";
  settings.TmpPath = settings.BasePath + "\\TMP";
  settings.UserNumber = 7;
  // Host path of the folder that BasePath names under D:. The two must change together, as must
  // the path in OtherConnection.
  folder_host = t.Drive('D') + "/STUDIO/2022/740-2022";
  std::filesystem::create_directories(folder_host);
  xfr::testing::WriteFile(folder_host + "/MESSAGGI.XML", kMessages);
  xfr::testing::WriteFile(folder_host + "/TABTRAK.XML", kFieldTexts);
  Status written = records::WriteDefinitionSet(set, folder_host);
  // EXPECT rather than ASSERT, whose return statement a constructor does not allow; construction
  // therefore goes on after a failure, and later errors may just follow from the first.
  EXPECT_TRUE(written.ok()) << written.message();

  definitions = std::make_unique<records::TableDefinitions>(*t.env);
  EXPECT_TRUE(definitions->LoadFieldVectors("740", "D:", settings).ok());
  EXPECT_TRUE(definitions->LoadTableDefinitions("740", "D:", settings).ok());
  areas = std::make_unique<records::TableAreas>(*t.env, *definitions);
  areas->CreateAreas();
  ops = std::make_unique<RecordOperations>(*t.env, settings, flags, *areas, locks);
  ops->SetArchiveNumber("001");
  ops->SetProgramPathPrefix("D:");
  ops->CreateArchiveComponent();
  EXPECT_TRUE(ops->LoadFieldDescriptions(settings.BasePath + "\\TABTRAK.XML", "TABTRAK"));
}

ArchiveFixture::~ArchiveFixture() {
  // Runs before the members are destroyed, so the areas, the locks and the drive still exist while
  // the files are closed.
  ops->CloseAllFiles();
  ops->DisposeComponent();
}

int ArchiveFixture::Count(int number) const {
  std::string log = t.Log();
  std::string mark = "[" + std::to_string(number) + "]";
  int count = 0;
  for (size_t at = log.find(mark); at != std::string::npos; at = log.find(mark, at + 1)) ++count;
  return count;
}

// Gives the text from the last mark to the end of its line, without the line break, or an empty
// string when the message is not in the log.
std::string ArchiveFixture::Last(int number) const {
  std::string log = t.Log();
  std::string mark = "[" + std::to_string(number) + "]";
  size_t at = log.rfind(mark);
  if (at == std::string::npos) return "";
  size_t end = log.find('\n', at);
  return log.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

int16_t ArchiveFixture::Insert(int16_t table, const std::string& record) {
  areas->SetCurrentTable(table);
  areas->LoadRecord(table, record);
  std::string position, found;
  int16_t status = ops->InsertRecord(position, 1, found);
  // The area gets a position only when the insert returned status 0; otherwise the caller has just
  // the status to go by.
  if (status == 0) areas->SetPosition(table, position);
  return status;
}

std::unique_ptr<archive_db::clsBtrv> ArchiveFixture::OtherConnection() {
  auto other = std::make_unique<archive_db::clsBtrv>(nullptr);
  other->DatabaseFile = t.Drive('D') + "/STUDIO/2022/740-2022/ARCHIVI/cbstudio.sqlite";
  other->Sys_NumArc = "001";
  EXPECT_EQ(other->Initialize("", "740", "TCO"), 0) << other->TextERRORSQL();
  // Only these files are defined on the second connection, each from the description the first one
  // uses; a test that reaches another file through it must add the number here.
  for (int16_t f : {1, 35, 88}) EXPECT_EQ(other->DefineFile(*ops->Describe(f)), "");
  return other;
}

}  // namespace xfr::archive::testing
