// The mistakes an operator makes on the command line and in the installation are named, never passed off
// as a run that went well: a wrong export folder, a mistyped switch, an archive number of no archive, a
// report that cannot be written, a second run while another holds the instance lock.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"
#include "transfer/office.h"
#include "transfer/scenario.h"

namespace xfr::transfer_test {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;

constexpr const char* kNothingTransferred = "nessun dato è stato trasferito";
// The program's exit statuses of these mistakes (README, "Exit statuses").
constexpr int kStatusUsage = 2;
constexpr int kStatusNoExport = 6;
constexpr int kStatusNoSuchArchive = 7;
constexpr int kStatusWorkFilesRefused = 8;

std::vector<std::string> FieldsWith(size_t field, const std::string& value) {
  std::vector<std::string> fields = Office::ByNumber();
  fields[field - 1] = value;
  return fields;
}

int CountOf(const std::vector<Outcome>& outcomes, const std::string& section) {
  int count = 0;
  for (const Outcome& o : outcomes) count += o.section == section ? 1 : 0;
  return count;
}

void ExpectHas(const std::string& text, const std::string& part) {
  EXPECT_NE(text.find(part), std::string::npos) << "missing: " << part << "\nin:\n" << text;
}

// A folder that does not exist, a drive [Drives] does not map, a field 3 written with slashes or without
// a drive (both understood as the drive's root), a folder without input files: each is named as the run
// understood it, the run transfers nothing, its report is its header alone, and it ends with status 6.
TEST(OperatorMistakes, AnExportFolderWithoutInputIsNamedAndTheRunEndsWithStatus6) {
  struct Case {
    std::string field3;
    std::function<void(Office&)> prepare;
    std::vector<std::string> said;
  };
  const std::vector<Case> cases = {
      {"E:\\NOPE\\", nullptr, {"Attenzione", "La cartella dei file di input E:\\NOPE\\ non esiste", "\"NOPE\""}},
      {"F:\\EXPORT\\",
       nullptr,
       {"Errore", "La cartella dei file di input F:\\EXPORT\\ non è raggiungibile: l'unità F: non è associata",
        "[Drives]"}},
      {"E:/EXPORT/", nullptr, {"La cartella dei file di input E:\\ (", "non contiene nessuno dei quindici file"}},
      {"EXPORT", nullptr, {"La cartella dei file di input E:\\ (", "non contiene nessuno dei quindici file"}},
      {"E:\\ALTRO\\",
       [](Office& o) { testing::WriteFile(o.At("e/ALTRO/LEGGIMI.TXT"), "non un file dell'esportazione\r\n"); },
       {"La cartella dei file di input E:\\ALTRO\\ (", "e/ALTRO) non contiene nessuno dei quindici file"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field3);
    Office office;
    office.WriteSample(3, 1, {"740-ANA"});
    if (c.prepare) c.prepare(office);
    const std::string before = office.ArchiveContent();
    EXPECT_EQ(office.Run(FieldsWith(3, c.field3)), kStatusNoExport);
    const std::string errors = office.RunErrors();
    for (const std::string& part : c.said) ExpectHas(errors, part);
    ExpectHas(errors, kNothingTransferred);
    EXPECT_EQ(Office::FirstDifference(office.ArchiveContent(), before), "");
    EXPECT_TRUE(office.Returns().empty());
    const std::vector<std::string> report = office.ReportLines();
    ASSERT_EQ(report.size(), 7u) << "the report of the run: its header and closing line, no outcome line";
    EXPECT_EQ(report.back().rfind(" FINE RECUPERO - RECORD LETTI: 0 ", 0), 0u) << report.back();
  }
}

// An export copied from a Windows share keeps the case its author typed, and Windows finds the files
// whatever it is: so does the run, for the folder's path and for the names of the files.
TEST(OperatorMistakes, AnExportIsFoundWhateverTheCaseOfItsNames) {
  struct Case {
    const char* name;
    std::string field3;
    std::string folder;  // of the export under drive E, after the renaming
    std::string master, section_e;
  };
  const std::vector<Case> cases = {
      {"file names in lower case", "E:\\EXPORT\\", "EXPORT", "740-ana", "740-e"},
      {"the folder in lower case on the command line", "e:\\export\\", "EXPORT", "740-ANA", "740-E"},
      {"folder and names in mixed case", "E:\\EXPORT\\", "Export", "740-Ana", "740-e"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Office office;
    office.WriteSample(4, 2, {"740-ANA", "740-E"});
    const size_t e_records = InputFile::Load(office.ExportFile("740-E"), kSectionELength).records.size();
    fs::rename(office.ExportFile("740-ANA"), office.ExportFile(c.master));
    fs::rename(office.ExportFile("740-E"), office.ExportFile(c.section_e));
    fs::rename(office.At("e/EXPORT"), office.At("e/" + c.folder));
    ASSERT_EQ(office.Run(FieldsWith(3, c.field3)), 0) << office.RunErrors();
    EXPECT_EQ(office.Returns().size(), 4u);
    const std::vector<Outcome> outcomes = office.Outcomes();
    EXPECT_EQ(CountOf(outcomes, "Frontespizio"), 4);
    EXPECT_EQ(CountOf(outcomes, "RE/Dati x ISA"), static_cast<int>(e_records)) << "every 740-E record has its line";
  }
}

// A word past the nine fields that begins with "-" and is not a switch as written ends the program with
// its usage and status 2 before anything is read or written; other text there is ignored as it always was.
TEST(OperatorMistakes, AMistypedSwitchIsRefusedWithTheUsageBeforeAnythingIsDone) {
  Office office;
  office.WriteSample(3, 1, {"740-ANA"});
  const std::map<std::string, std::string> before = FolderFiles(office.dir());
  const std::vector<std::vector<std::string>> mistyped = {
      {"-anteprima"}, {"--ANTEPRIMA"}, {"-online"}, {"-ANTEPRIMA", "-Online"}, {"nota", "-X"}};
  for (const std::vector<std::string>& words : mistyped) {
    SCOPED_TRACE(words.back());
    std::vector<std::string> fields = Office::ByNumber();
    fields.insert(fields.end(), words.begin(), words.end());
    EXPECT_EQ(office.Run(fields), kStatusUsage);
    const std::string errors = office.LastRunErrors();
    ExpectHas(errors, "opzione sconosciuta \"" + words.back() + "\"");
    ExpectHas(errors, "usage: xfrcont");
    ExpectSameTree(FolderFiles(office.dir()), before);
  }
  std::vector<std::string> noted = Office::ByNumber();
  noted.push_back("nota");
  ASSERT_EQ(office.Run(noted), 0) << office.RunErrors();
  EXPECT_EQ(office.Returns().size(), 3u) << "a tenth field that is no switch is ignored";
}

// A number of no archive (no settings record of table 070, no return under it) is refused by the run,
// also a preview, and by the inspection tool; neither leaves a folder or anything else behind.
TEST(OperatorMistakes, AnArchiveNumberOfNoArchiveIsRefusedAndNothingIsMade) {
  Office office;
  office.WriteSample(3, 1, {"740-ANA"});
  ASSERT_EQ(office.Run(), 0) << office.RunErrors();
  const std::string content = office.ArchiveContent();
  const std::map<std::string, std::string> before = FolderFiles(office.At("d/STUDIO/2022"));
  struct Case {
    std::vector<std::string> fields;
    std::string number;
  };
  std::vector<std::string> preview = FieldsWith(4, "5");
  preview.push_back("-ANTEPRIMA");
  const std::vector<Case> cases = {{FieldsWith(4, "5"), "005"}, {preview, "005"}, {FieldsWith(4, "0123"), "123"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number + (c.fields.size() > 9 ? " preview" : ""));
    EXPECT_EQ(office.Run(c.fields), kStatusNoSuchArchive);
    const std::string errors = office.LastRunErrors();
    ExpectHas(errors, "L'archivio " + c.number + " non esiste in D:\\STUDIO\\2022\\740-2022\\ARCHIVI\\cbstudio.sqlite");
    ExpectHas(errors, "Archivi presenti: 001.");
    ExpectSameTree(FolderFiles(office.At("d/STUDIO/2022")), before);
    EXPECT_EQ(Office::FirstDifference(office.ArchiveContent(), content), "");
  }
  for (const std::string command : {"returns", "archives", "dump"}) {
    SCOPED_TRACE(command);
    std::vector<std::string> args = {"-a", "123", command};
    if (command == "dump") args.push_back("1");
    int status = -1;
    const std::string out = office.ArchiveTool(args, &status);
    if (command == "archives") {
      EXPECT_EQ(status, 0) << "the list of archives is not about one of them";
    } else {
      EXPECT_EQ(status, 1);
      EXPECT_EQ(out, "");
      ExpectHas(office.ToolErrors(), "archive 123 does not exist");
      ExpectHas(office.ToolErrors(), "the archives there: 001");
    }
    ExpectSameTree(FolderFiles(office.At("d/STUDIO/2022")), before);
  }
}

// A second archive laid out with its settings record takes a run like the first; the tool lists both, with
// their returns and the newest stamp their control records hold.
TEST(OperatorMistakes, TheArchivesThatExistTakeARunAndAreListed) {
  Office office;
  office.WriteSample(3, 1, {"740-ANA"});
  int status = -1;
  EXPECT_EQ(office.ArchiveTool({"archives"}, &status), "number\treturns\tsettings\tlast_change\n001\t0\tX\t\n");
  EXPECT_EQ(status, 0);
  office.CopyArchiveSettings("002");
  EXPECT_FALSE(fs::exists(office.ArchiveFolder() + "/002"));
  ASSERT_EQ(office.Run(FieldsWith(4, "2")), 0) << office.RunErrors();
  EXPECT_TRUE(fs::is_directory(office.ArchiveFolder() + "/002")) << "its folder, for the mark files";
  EXPECT_TRUE(office.Returns().empty()) << "archive 001 got nothing";

  // The newest stamp of archive 002's control records, from their dumps.
  std::string newest;
  for (int number = 1; number <= 3; ++number) {
    const std::string dump = office.ArchiveTool({"-a", "002", "dump", std::to_string(number), "088"}, &status);
    ASSERT_EQ(status, 0) << office.ToolErrors();
    const std::string date = Office::DumpValue(dump, 88, 15), time = Office::DumpValue(dump, 88, 16);
    ASSERT_EQ(date.size(), 8u) << dump;
    ASSERT_EQ(time.size(), 6u) << dump;
    newest = std::max(newest, date.substr(4, 4) + date.substr(2, 2) + date.substr(0, 2) + time);
  }
  const std::string shown = newest.substr(6, 2) + "/" + newest.substr(4, 2) + "/" + newest.substr(0, 4) + " " +
                            newest.substr(8, 2) + ":" + newest.substr(10, 2) + ":" + newest.substr(12, 2);
  EXPECT_EQ(office.ArchiveTool({"archives"}, &status),
            "number\treturns\tsettings\tlast_change\n001\t0\tX\t\n002\t3\tX\t" + shown + "\n");
  EXPECT_EQ(office.ArchiveTool({"--json", "archives"}, &status),
            "[\n  {\"number\": \"001\", \"returns\": 0, \"settings\": true, \"last_change\": \"\"},\n"
            "  {\"number\": \"002\", \"returns\": 3, \"settings\": true, \"last_change\": \"" +
                shown + "\"}\n]\n");
}

// Report and change list are asked before the first record: a run that cannot make either does nothing
// (archive, marks, the previous run's report and list stay byte for byte) and ends with status 8. Run as
// an unprivileged user, since root writes where the permissions say no.
TEST(OperatorMistakes, AReportOrChangeListThatCannotBeMadeStopsTheRunBeforeItsFirstRecord) {
  struct Case {
    const char* name;
    std::vector<std::string> locked;  // made read-only, below the LOG folder ("" the folder itself)
    bool first_report = false;        // no report nor change list there yet
    std::string said;
  };
  const std::string log = "D:\\STUDIO\\2022\\740-2022\\ARCHIVI\\LOG\\";
  const std::string report = "Impossibile creare il rapporto " + log + "IMPOR001.TXT (";
  const std::vector<Case> cases = {
      {"the LOG folder and its files are read-only", {"", "IMPOR001.TXT", "IMPOR001.CSV"}, false, report},
      {"the LOG folder is read-only and holds no report yet", {""}, true, report},
      {"the report is read-only", {"IMPOR001.TXT"}, false, report},
      {"the change list is read-only",
       {"IMPOR001.CSV"},
       false,
       "Impossibile creare l'elenco delle modifiche " + log + "IMPOR001.CSV ("},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Office office;
    office.WriteSample(3, 1, {"740-ANA", "740-E"});
    KindZero(office, "740-E", kSectionELength);  // so that the second run has the sections to bring
    const size_t e_records = InputFile::Load(office.ExportFile("740-E"), kSectionELength).records.size();
    ASSERT_EQ(office.Run(), 0) << office.RunErrors();
    if (c.first_report) {
      fs::remove(office.ArchiveFolder() + "/LOG/IMPOR001.TXT");
      fs::remove(office.ArchiveFolder() + "/LOG/IMPOR001.CSV");
    }
    if (const std::string reason = office.RunUnprivileged(); !reason.empty()) GTEST_SKIP() << reason;
    std::vector<std::pair<std::string, fs::perms>> was;
    for (const std::string& relative : c.locked) {
      const std::string path = office.ArchiveFolder() + "/LOG" + (relative.empty() ? "" : "/" + relative);
      was.emplace_back(path, fs::status(path).permissions());
      fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                      fs::perm_options::remove);
    }
    const std::map<std::string, std::string> before = FolderFiles(office.ArchiveFolder());

    EXPECT_EQ(office.Run(), kStatusWorkFilesRefused);
    const std::string errors = office.RunErrors();
    ExpectHas(errors, c.said);
    ExpectHas(errors, kNothingTransferred);
    ExpectSameTree(FolderFiles(office.ArchiveFolder()), before);

    for (const auto& [path, perms] : was) fs::permissions(path, perms);
    ASSERT_EQ(office.Run(), 0) << office.RunErrors();
    int sections = 0;
    for (const Outcome& o : office.Outcomes()) sections += o.section == "RE/Dati x ISA" && o.transferred ? 1 : 0;
    EXPECT_EQ(sections, static_cast<int>(e_records)) << "the refused run left the sections to the next";
  }
}

// The instance lock is one per system account: a run of another installation is refused while it is held,
// and says which run holds it. The first run is stopped once it holds the lock, so that it holds it while
// the second starts.
TEST(OperatorMistakes, ASecondRunSaysWhichRunHoldsTheInstanceLock) {
  Office first, second;
  first.WriteSample(200, 1, {"740-ANA"});
  const size_t records = InputFile::Load(first.ExportFile("740-ANA"), kMasterLength).records.size();
  second.WriteSample(3, 1, {"740-ANA"});
  second.SetRuntimeFolder(first.RuntimeFolder());
  // The program's lock for this user in the runs' runtime folder.
  const std::string lock = first.RuntimeFolder() + "/xfrcont-" + std::to_string(getuid()) + ".instance.lock";
  const pid_t pid = first.Start();
  const std::string holder = "processo " + std::to_string(pid) + ", installazione " + first.At("host.ini");
  bool held = false;
  while (!held) {
    held = fs::exists(lock) && ReadFile(lock).find(holder) != std::string::npos;
    if (!held && waitpid(pid, nullptr, WNOHANG) == pid) FAIL() << "the first run ended before it was seen";
    if (!held) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(kill(pid, SIGSTOP), 0);
  const int status = second.Run();
  ASSERT_EQ(kill(pid, SIGCONT), 0);
  EXPECT_EQ(Office::Wait(pid), 0) << first.RunErrors();

  EXPECT_EQ(status, 0) << "the refusal keeps its status";
  const std::string errors = second.RunErrors();
  ExpectHas(errors, "Un'altra esecuzione di xfrcont è in corso con lo stesso utente di sistema (" + holder);
  ExpectHas(errors, "questa esecuzione termina senza fare nulla");
  EXPECT_TRUE(second.Returns().empty());
  EXPECT_TRUE(second.ReportLines().empty());
  EXPECT_EQ(first.Outcomes().size(), records) << "the first run went on to its end";
}

}  // namespace
}  // namespace xfr::transfer_test
