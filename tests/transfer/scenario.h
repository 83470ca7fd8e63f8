#pragma once
// What the end-to-end scenarios share beside the office: reading input texts and mark files the way the
// program does, and the scenario of a run killed in the middle and completed by the next.

#include <sys/types.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "support/db_test_support.h"
#include "transfer/office.h"

namespace xfr::transfer_test {

// The tracer that injects faults into the program's calls, and whether it can trace here (installed, and
// allowed to: some containers forbid tracing). A test that needs it is skipped, with the reason, otherwise.
inline constexpr const char* kTracer = "/usr/bin/strace";
bool TracerWorks();

// The numeric value of an input text: blanks ignored, sign, digits, one point.
double InputNumber(const std::string& text);
// The value a dump or a mark shows for an amount (empty for zero).
double Shown(const std::string& value);

// The marks of a mark file: "TAB015/IP027 from=CTB" -> value. The order of the elements follows the
// history of the transfers (a field moves to the end when it is marked again), not the data.
std::map<std::string, std::string> MarkSet(const std::string& marks);
// The text of the mark of a field of the accounting program; `found` tells whether the field is marked.
std::string MarkOf(const std::string& marks, int table, int field, bool* found);

// The record length of an input table, from its layout in the installation data.
int InputLength(int table);

// Every record's kind set to 0: a section record then finds only a return that existed before its run.
void KindZero(Office& office, const std::string& file, int length);

// Holds a return's operation lock from another process, through user management, until released (or
// Release is called).
class LockHolder {
 public:
  LockHolder(const std::string& users_folder, const std::string& lock_name);
  ~LockHolder() { Release(); }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;
  bool held() const { return held_; }
  // The holder lets go and has ended when this returns.
  void Release();

 private:
  pid_t pid_ = -1;
  int release_ = -1;
  bool held_ = false;
};

// Starts a private PostgreSQL server for one test (its cluster named `cluster`) with the office's login;
// "" when it runs, else why not (beginning "skip:" where this machine has no server to start).
std::string StartOfficeServer(xfr::testing::PostgresServer& server, const std::string& cluster,
                              archive_db::ServerLogin* login);

// The export of a first run: the returns from "740-ANA"; section RE (kind 0) is held back for the next run.
void WriteFirstExport(Office& office, int taxpayers);
// Puts the held-back section RE into the export.
void BringSections(Office& office);
// The first run stores the returns; the export then brings section RE.
void FirstRun(Office& office, int taxpayers = 24);
// Runs xfrcont; a run still going after `seconds` is killed and answers -SIGKILL.
int RunAtMost(Office& office, int seconds);
// Every mark file of the archive folder, as its marks.
std::map<std::string, std::map<std::string, std::string>> MarkFiles(Office& office);
// The return number of each taxpayer, from the archive.
std::map<std::string, int> NumbersByTaxpayer(Office& office);

// Starts xfrcont and kills it with SIGKILL once its report shows `lines` lines (the report removed first);
// fails when the run ended by itself before.
void KillWhenReportShows(Office& office, size_t lines);

// Two returns filled by two runs of a sample export (ANA and E, kind 0), whose amount of field 27 of table
// 015 the user then set to kHandValue by hand, in `forced` under the "Forza dati" tick; the export then
// brings new figures for field 27 (777) and field 31 (555) of both. The next run is the caller's.
inline constexpr double kHandValue = 4321;
struct HandChanges {
  int forced = 0, plain = 0;
};
HandChanges ChangeByHandUnderForceData(Office& office);

struct KilledRun {
  int runs = 1;                                          // uninterrupted runs of the reference
  std::vector<std::string> files;                        // of the sample export
  std::vector<std::pair<std::string, int>> kind_zero;    // files (with their record length) of kind 0
  std::map<std::string, int> claimed;                    // report section -> table a transferred line needs
};
// Both installations hold the same archive and the same marks.
void ExpectSameArchiveAndMarks(Office& killed, Office& reference);
// Two fresh installations with the same export (the scenario's files, of kind 0 where it says so, when
// the export has them); the scenario's runs made on the reference.
void PrepareOffices(Office& reference, Office& killed, const KilledRun& scenario);
// Runs the same export on two fresh installations: `runs` uninterrupted runs on the reference, and on
// the other the same runs with the last one killed by SIGKILL a third of the way through its report, then
// one more run. What the killed run's report claims its archive holds; both end with the same archive and
// the same marks. Given a server, the killed installation's archive is there (the reference's in its file).
void KillInTheMiddleOfRun(const KilledRun& scenario, const archive_db::ServerLogin* server = nullptr);

// Every file below a folder, by relative path, with its bytes (folders as "<folder>"); `skip` names a
// subfolder left out.
std::map<std::string, std::string> FolderFiles(const std::string& folder, const std::string& skip = "");
// The tree is the one it was: no file gone, changed or new.
void ExpectSameTree(const std::map<std::string, std::string>& now, const std::map<std::string, std::string>& was);

}  // namespace xfr::transfer_test
