// Failing disks under the real program: the tracer makes one kind of file call fail on one file (a full
// disk, an I/O error) during a run that fills sections over returns an earlier run stored. Each case ends
// with a clear message or report line, nothing already stored lost, the archive whole, and marks that may
// lag the archive but never lead it.

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "support/sqlite_check.h"
#include "support/temp_dir.h"
#include "transfer/office.h"
#include "transfer/scenario.h"

namespace xfr::transfer_test {
namespace {

namespace fs = std::filesystem;
using testing::IntegrityCheck;
using testing::ReadFile;

// The tracer's words that make `calls` fail with `error` from the `when`-th call on, on the file `path` when
// one is given (the tracer tells files by the path or descriptor a call names).
std::vector<std::string> FailOn(const std::string& path, const std::string& calls, const std::string& error,
                                const std::string& when = "1+") {
  // The leak checker of a sanitizer build cannot work under a tracer.
  std::vector<std::string> words = {"/usr/bin/env", "ASAN_OPTIONS=detect_leaks=0", kTracer, "-qq", "-o", "/dev/null"};
  if (!path.empty()) words.insert(words.end(), {"-P", path});
  words.insert(words.end(), {"-e", "trace=" + calls, "-e", "inject=" + calls + ":error=" + error + ":when=" + when});
  return words;
}

// The per-taxpayer XML file of the export that the runs copy into the archive folder first.
std::string FirstTaxpayerXml(Office& office) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(office.ExportFile(""))) {
    if (entry.path().extension() == ".XML") names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names.empty() ? std::string() : names.front();
}

TEST(IoFailures, NothingStoredIsLostAndEveryFailureIsNamed) {
  if (!TracerWorks()) GTEST_SKIP() << "strace is not installed or may not trace here";
  Office reference;
  FirstRun(reference);
  ASSERT_EQ(reference.Run(), 0) << reference.RunErrors();
  ASSERT_EQ(reference.Run(), 0) << reference.RunErrors();

  struct Case {
    const char* name;
    std::function<std::vector<std::string>(Office&)> tracer;
    int status;
    const char* shown;  // in the messages or the report
    bool marks_equal;   // after the completing run; else they may only lag
    std::function<void(Office&)> also = [](Office&) {};
  };
  const std::vector<Case> cases = {
      {"the archive's journal write fails mid-run (disk full)",
       [](Office& o) { return FailOn(o.ArchiveFolder() + "/cbstudio.sqlite-wal", "pwrite64", "ENOSPC", "40"); }, 5,
       "Dati non registrati", true},
      {"the archive's sync fails",
       [](Office& o) { return FailOn(o.ArchiveFolder() + "/cbstudio.sqlite", "fsync,fdatasync", "EIO"); }, 0, "", true},
      // The first rename of the run is that of the first mark file the sections replace.
      {"a mark file cannot be replaced", [](Office&) { return FailOn("", "rename,renameat,renameat2", "EIO", "1"); }, 0,
       "Rilevata una mancanza di autorizzazioni", false},
      {"the report cannot be written (disk full)",
       [](Office& o) { return FailOn(o.ArchiveFolder() + "/LOG/IMPOR001.TXT", "write", "ENOSPC", "3"); }, 4,
       "Rapporto incompleto", true},
      // The copy the first run made is removed, so that the failed copy shows.
      {"a per-taxpayer XML file cannot be copied",
       [](Office& o) {
         const std::string target = o.ArchiveFolder() + "/001/" + FirstTaxpayerXml(o);
         fs::remove(target);
         return FailOn(target, "open,openat", "ENOSPC");
       },
       0, "", true,
       [](Office& o) {
         const std::string name = FirstTaxpayerXml(o);
         ASSERT_FALSE(name.empty());
         EXPECT_FALSE(fs::exists(o.ArchiveFolder() + "/001/" + name)) << "the copy failed, the run went on";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Office office;
    FirstRun(office);
    const std::string before = office.ArchiveContent();
    office.SetLauncher(c.tracer(office));
    EXPECT_EQ(office.Run(), c.status) << office.RunErrors();
    office.SetLauncher({});
    std::string shown = office.RunErrors();
    for (const std::string& line : office.ReportLines()) shown += line + "\n";
    EXPECT_NE(shown.find(c.shown), std::string::npos) << shown;
    c.also(office);
    const std::string database = office.ArchiveFolder() + "/cbstudio.sqlite";
    EXPECT_EQ(IntegrityCheck(database), "ok");
    // What the first run stored is all there: every record of it is still in the archive.
    const std::string after = office.ArchiveContent();
    for (const ReturnRow& row : reference.Returns()) EXPECT_FALSE(office.Record(1, std::stoi(row.number)).empty());
    EXPECT_GE(after.size(), before.size());

    // A completing run ends where uninterrupted runs do; the marks never claim what the archive lacks.
    ASSERT_EQ(office.Run(), 0) << office.RunErrors();
    EXPECT_EQ(Office::FirstDifference(office.ArchiveContent(), reference.ArchiveContent()), "");
    for (const ReturnRow& row : reference.Returns()) {
      const int number = std::stoi(row.number);
      if (!fs::exists(reference.MarkFile(number))) continue;
      std::map<std::string, std::string> expected = MarkSet(ReadFile(reference.MarkFile(number)));
      std::map<std::string, std::string> marks =
          fs::exists(office.MarkFile(number)) ? MarkSet(ReadFile(office.MarkFile(number))) : decltype(marks){};
      if (c.marks_equal) {
        EXPECT_EQ(marks, expected) << number;
      } else {
        for (const auto& [field, value] : marks) {
          EXPECT_TRUE(expected.count(field) && expected.at(field) == value) << number << " " << field;
        }
      }
    }
  }
}

// Another program's connection to the archive that holds its write lock: a transaction begun with BEGIN
// IMMEDIATE and left open after a write, as an SQL client left in a transaction does. Readers still read.
class WriteLockHolder {
 public:
  explicit WriteLockHolder(const std::string& database) {
    EXPECT_EQ(sqlite3_open_v2(database.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    Exec("BEGIN IMMEDIATE");
    Exec("CREATE TABLE HeldByAnotherProgram (x)");
    Exec("INSERT INTO HeldByAnotherProgram VALUES (1)");
  }
  WriteLockHolder(const WriteLockHolder&) = delete;
  WriteLockHolder& operator=(const WriteLockHolder&) = delete;
  // The other program gives up: its write is rolled back and its connection closed.
  ~WriteLockHolder() {
    Exec("ROLLBACK");
    sqlite3_close(db_);
  }

 private:
  void Exec(const char* sql) {
    char* message = nullptr;
    EXPECT_EQ(sqlite3_exec(db_, sql, nullptr, nullptr, &message), SQLITE_OK) << sql << ": " << (message ? message : "");
    sqlite3_free(message);
  }
  sqlite3* db_ = nullptr;
};

// The taxpayer of each record of an input file, in file order.
std::vector<std::string> Taxpayers(Office& office, const std::string& file, int length) {
  std::vector<std::string> keys;
  for (const std::string& record : InputFile::Load(office.ExportFile(file), length).records)
    keys.push_back(TaxpayerKey(record));
  return keys;
}

// Another program holds the archive's write lock through a whole run (the reads still work, every unit's
// BEGIN IMMEDIATE waits out the busy timeout): the run ends, every record has a line that says it was not
// stored and a warning that names the lock, nothing changes; once the lock is gone the runs end where
// uninterrupted ones do. Each refused record costs the program's wait of 5 s, so the exports are small.
TEST(IoFailures, ALockedArchiveRefusesEveryRecordAndKeepsWhatIsStored) {
  struct Case {
    const char* name;
    int taxpayers;
    std::string file;  // whose records the locked run refuses
    int length;
    std::function<void(Office&)> before;    // the runs before the lock
    std::function<void(Office&)> complete;  // the runs after it
  };
  const std::vector<Case> cases = {
      {"sections over stored returns", 8, "740-E", kSectionELength, [](Office& o) { FirstRun(o, 8); },
       [](Office& o) { ASSERT_EQ(o.Run(), 0) << o.RunErrors(); }},
      // Nothing was ever written by a run: the start's own unit meets the lock first.
      {"the first run, whose returns are still to be made", 2, "740-ANA", kMasterLength,
       [](Office& o) { WriteFirstExport(o, 2); },
       [](Office& o) {
         ASSERT_EQ(o.Run(), 0) << o.RunErrors();
         BringSections(o);
         ASSERT_EQ(o.Run(), 0) << o.RunErrors();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Office reference;
    FirstRun(reference, c.taxpayers);
    ASSERT_EQ(reference.Run(), 0) << reference.RunErrors();

    Office office;
    c.before(office);
    const std::vector<std::string> taxpayers = Taxpayers(office, c.file, c.length);
    ASSERT_FALSE(taxpayers.empty());
    const std::string database = office.ArchiveFolder() + "/cbstudio.sqlite";
    const std::string before = office.ArchiveContent();
    const auto marks_before = MarkFiles(office);
    {
      WriteLockHolder holder(database);
      EXPECT_EQ(RunAtMost(office, 60 + 30 * static_cast<int>(taxpayers.size())), 5)
          << "records left unstored are not a run that went well\n"
          << office.RunErrors();
    }
    // One line per record, each saying that nothing of it was stored; the warnings name the lock.
    std::vector<std::string> refused;
    for (const Outcome& o : office.Outcomes()) {
      EXPECT_FALSE(o.transferred) << o.fiscal;
      EXPECT_EQ(o.code, 30) << o.fiscal << " " << o.message;
      refused.push_back(o.fiscal);
    }
    EXPECT_EQ(refused, taxpayers);
    const std::string errors = office.RunErrors();
    EXPECT_NE(errors.find("Archivio D:\\STUDIO\\2022\\740-2022\\ARCHIVI\\cbstudio.sqlite: bloccato da un altro "
                          "programma (stato 85: begin: database is locked); all'avvio non è possibile scrivere"),
              std::string::npos)
        << errors;
    for (const std::string& key : taxpayers) {
      const std::string code = key.substr(0, key.find_last_not_of(' ') + 1);
      EXPECT_NE(errors.find("registrazione del record di " + code + " (stato 85, archivio bloccato da un altro"),
                std::string::npos)
          << key << "\n"
          << errors;
    }
    const std::vector<std::string> report = office.ReportLines();
    ASSERT_FALSE(report.empty());
    EXPECT_NE(report.back().find("TRASFERITI: 0  NON TRASFERITI: " + std::to_string(taxpayers.size())),
              std::string::npos)
        << report.back();
    EXPECT_EQ(IntegrityCheck(database), "ok");
    EXPECT_EQ(Office::FirstDifference(office.ArchiveContent(), before), "");
    EXPECT_EQ(MarkFiles(office), marks_before);

    c.complete(office);
    ExpectSameArchiveAndMarks(office, reference);
    EXPECT_EQ(MarkFiles(office), MarkFiles(reference));
  }
}

// An archive that refuses record after record for the same reason is not usable: once as many records in
// a row as the host settings allow were refused, the run stops with one message that names the archive,
// the cause and the records left, instead of waiting out the lock for every record of the export.
TEST(IoFailures, ARunStopsWhenRecordAfterRecordIsRefusedTheSameWay) {
  Office office;
  FirstRun(office, 40);
  office.AddHostSetting("Archive", "FailuresToStop=3");
  const std::string database = office.ArchiveFolder() + "/cbstudio.sqlite";
  const std::string before = office.ArchiveContent();
  const auto marks_before = MarkFiles(office);
  const size_t records = Taxpayers(office, "740-E", kSectionELength).size();
  ASSERT_GT(records, 3u);
  {
    WriteLockHolder holder(database);
    EXPECT_EQ(RunAtMost(office, 120), 2) << office.RunErrors();
  }
  const std::vector<Outcome> outcomes = office.Outcomes();
  ASSERT_EQ(outcomes.size(), 3u) << "the three refused records have their lines, the rest none";
  for (const Outcome& o : outcomes) EXPECT_EQ(o.code, 30) << o.fiscal;
  const std::vector<std::string> report = office.ReportLines();
  EXPECT_NE(report.back().rfind("|", 0), std::string::npos) << "a report without its closing line: the run did not end";
  const std::string errors = office.RunErrors();
  EXPECT_NE(errors.find("cbstudio.sqlite: 3 record consecutivi non registrati per lo stesso motivo (stato 85, archivio "
                        "bloccato da un altro programma"),
            std::string::npos)
      << errors;
  EXPECT_NE(errors.find("Non sono stati elaborati " + std::to_string(records - 3) + " record dell'esportazione"),
            std::string::npos)
      << errors;
  EXPECT_EQ(Office::FirstDifference(office.ArchiveContent(), before), "");
  EXPECT_EQ(MarkFiles(office), marks_before);
  EXPECT_EQ(office.Run(), 0) << "the lock gone, the next run transfers everything\n" << office.RunErrors();
}

// A preview whose archive another program holds cannot keep its records apart from the archive: it says
// so once, works no record, and the archive and marks stay as they were.
TEST(IoFailures, APreviewOfALockedArchiveWorksNoRecordAndSaysWhy) {
  Office office;
  FirstRun(office, 4);
  const std::string database = office.ArchiveFolder() + "/cbstudio.sqlite";
  const std::string before = office.ArchiveContent(true);
  const auto marks_before = MarkFiles(office);
  std::vector<std::string> preview = Office::ByNumber();
  preview.push_back("-ANTEPRIMA");
  {
    WriteLockHolder holder(database);
    EXPECT_EQ(office.Run(preview), 0) << office.RunErrors();
  }
  EXPECT_EQ(office.Outcomes(1, "-ANTEPRIMA").size(), 0u);
  EXPECT_FALSE(office.ReportLines(1, "-ANTEPRIMA").empty()) << "the report's header";
  const std::string errors = office.RunErrors();
  EXPECT_NE(errors.find("Archivio: l'anteprima non può iniziare (stato 85, archivio bloccato da un altro programma "
                        "(begin a trial: database is locked)); nessun record è elaborato."),
            std::string::npos)
      << errors;
  EXPECT_EQ(Office::FirstDifference(office.ArchiveContent(true), before), "");
  EXPECT_EQ(MarkFiles(office), marks_before);
}

}  // namespace
}  // namespace xfr::transfer_test
