// Failing disks under the real program: the tracer makes one kind of file call fail on one file (a full
// disk, an I/O error) during a run that fills sections over returns an earlier run stored. Each case ends
// with a clear message or report line, nothing already stored lost, the archive whole, and marks that may
// lag the archive but never lead it.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "transfer/office.h"
#include "transfer/scenario.h"

namespace xfr::transfer_test {
namespace {

namespace fs = std::filesystem;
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

std::string IntegrityCheck(const std::string& database) {
  sqlite3* db = nullptr;
  std::string answer;
  if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* check = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr) == SQLITE_OK) {
      while (sqlite3_step(check) == SQLITE_ROW) answer += reinterpret_cast<const char*>(sqlite3_column_text(check, 0));
    }
    sqlite3_finalize(check);
  }
  sqlite3_close(db);
  return answer;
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

// The first run stores the returns from "740-ANA"; the export then brings section RE (kind 0).
void FirstRun(Office& office) {
  office.WriteSample(24, 41, {"740-ANA", "740-E"});
  KindZero(office, "740-E", kSectionELength);
  fs::rename(office.ExportFile("740-E"), office.At("740-E.later"));
  ASSERT_EQ(office.Run(), 0) << office.RunErrors();
  fs::rename(office.At("740-E.later"), office.ExportFile("740-E"));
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
       [](Office& o) { return FailOn(o.ArchiveFolder() + "/cbstudio.sqlite-wal", "pwrite64", "ENOSPC", "40"); }, 0,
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

}  // namespace
}  // namespace xfr::transfer_test
