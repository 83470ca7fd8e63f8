/*
 * Prepares exports for the end-to-end transfer tests, starts and kills the program, and compares
 * the archives and mark files it leaves. Section records of kind 0 find only returns of an earlier
 * run, so returns are stored first and sections filled a run later. The kill scenario completes a
 * reference installation, stops the other by watching its report grow, then lets one more run
 * finish the work. Marks go through MarkSet before they are compared, so their order in the file
 * does not count. A fatal assertion leaves only the helper it stands in, so a caller that must
 * stop has to check for it.
 */
#include "transfer/scenario.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <thread>

#include "components/user_mgmt/user_management.h"
#include "run/user_management_start.h"
#include "sample/table_layout.h"
#include "support/temp_dir.h"

namespace xfr::transfer_test {

namespace fs = std::filesystem;
using testing::ReadFile;

// Blanks are dropped wherever they stand, so "1 234" reads as 1234. std::stod takes the leading
// number and ignores what follows it; text with no number at its start throws and counts as 0, as
// does a blank field.
double InputNumber(const std::string& text) {
  std::string clean;
  for (char c : text) {
    if (c != ' ') clean += c;
  }
  try {
    return clean.empty() ? 0.0 : std::stod(clean);
  } catch (...) {
    return 0.0;
  }
}

// Unlike InputNumber this lets std::stod throw on text that is no number, so a malformed dump ends
// the test instead of passing as 0.
double Shown(const std::string& value) {
  return value.empty() ? 0.0 : std::stod(value);
}

std::map<std::string, std::string> MarkSet(const std::string& marks) {
  std::map<std::string, std::string> set;
  // The back reference closes a table only at the end tag with its own number, and the lazy body
  // stops at the first one.
  static const std::regex kTable("<TAB([0-9]+)>(.*?)</TAB\\1>");
  // Both forms of a mark are taken: <IP027 from="CTB">5</IP027> inside TAB015 gives "TAB015/IP027
  // from=CTB" -> "5", and the self-closing <IP027 from="CTB"/> gives the same key with an empty
  // value.
  static const std::regex kField("<IP([0-9]+) from=\"([^\"]*)\"(?:/>|>([^<]*)</IP[0-9]+>)");
  for (std::sregex_iterator t(marks.begin(), marks.end(), kTable), end; t != end; ++t) {
    // A named copy is needed: the inner iterator points into this string while it walks, and a
    // temporary would be gone by then.
    std::string fields = (*t)[2];
    for (std::sregex_iterator f(fields.begin(), fields.end(), kField); f != end; ++f) {
      std::string name = "TAB" + (*t)[1].str() + "/IP" + (*f)[1].str() + " from=" + (*f)[2].str();
      EXPECT_EQ(set.count(name), 0u) << name << " marked twice";
      set[name] = (*f)[3];
    }
  }
  return set;
}

std::string MarkOf(const std::string& marks, int table, int field, bool* found) {
  std::map<std::string, std::string> set = MarkSet(marks);
  // The first character of each padded number is cut to match the three digits used in mark files,
  // as in TAB015.
  auto at = set.find("TAB" + Number4(table).substr(1) + "/IP" + Number4(field).substr(1) + " from=CTB");
  *found = at != set.end();
  return *found ? at->second : "";
}

int InputLength(int table) {
  sample::TableLayout layout;
  Status loaded = sample::LoadTableLayout(std::string(XFRCONT_DATA_DIR) + "/definitions/TCO", table, &layout);
  EXPECT_TRUE(loaded.ok()) << loaded.message();
  return layout.record_length;
}

void KindZero(Office& office, const std::string& file, int length) {
  InputFile input = InputFile::Load(office.ExportFile(file), length);
  for (std::string& record : input.records) Put(record, 74, "0");
  input.Save(office.ExportFile(file));
}

// Two pipes tie parent and child together. The child sends one byte on `ready` telling whether it
// got the lock, then blocks on `release` until the parent closes its end. The constructor returns
// after that byte, so held() is final from then on.
LockHolder::LockHolder(const std::string& users_folder, const std::string& lock_name) {
  // Not inherited by the programs the test starts: their copy of the release end would keep the holder
  // waiting until they end.
  int ready[2], release[2];
  EXPECT_EQ(pipe2(ready, O_CLOEXEC), 0);
  EXPECT_EQ(pipe2(release, O_CLOEXEC), 0);
  pid_ = fork();
  if (pid_ == 0) {
    close(ready[0]);
    // The child must drop its own copy of the write end, or its read below would never see the end
    // of the pipe.
    close(release[1]);
    usermgmt::UserManagement um;
    char answer = um.Initialize(users_folder, kUserManagementCallerCode) && um.SelectUser(1) &&
                          um.LockOperation(lock_name, static_cast<int32_t>(getpid()))
                      ? 'Y'
                      : 'N';
    if (write(ready[1], &answer, 1) != 1) _exit(1);
    char ignored;
    // No byte is ever sent here; read returns 0 once the parent's end is closed, which also
    // happens if the test process dies.
    while (read(release[0], &ignored, 1) > 0) {
    }
    // As a user who closes the return: the lock file goes with the lock.
    if (answer == 'Y') um.UnlockOperation(lock_name);
    // _exit skips the exit handlers and the buffered output copied from the test process by fork.
    _exit(0);
  }
  // With the parent's copy closed, a child that dies before answering ends the read below with 0
  // bytes; the answer then stays 'N' and the test does not hang.
  close(ready[1]);
  close(release[0]);
  release_ = release[1];
  char answer = 'N';
  EXPECT_EQ(read(ready[0], &answer, 1), 1);
  close(ready[0]);
  held_ = answer == 'Y';
}

void LockHolder::Release() {
  if (pid_ < 0) return;
  // Closing comes before waiting, since the child ends only when its read sees the pipe closed;
  // the other order would wait forever.
  close(release_);
  Office::Wait(pid_);
  // Marks the holder as gone, so the destructor after an explicit Release does nothing.
  pid_ = -1;
}

std::string StartOfficeServer(xfr::testing::PostgresServer& server, const std::string& cluster,
                              archive_db::ServerLogin* login) {
  const std::string problem = server.Start(cluster, "ufficio", "Pg-Ufficio-9");
  // The login is filled in only when the server runs; otherwise the caller's value is left
  // untouched.
  if (problem.empty()) *login = {"127.0.0.1", server.port(), "ufficio", "Pg-Ufficio-9", ""};
  return problem;
}

void WriteFirstExport(Office& office, int taxpayers) {
  office.WriteSample(taxpayers, 41, {"740-ANA", "740-E"});
  KindZero(office, "740-E", kSectionELength);
  // Moved out of the export rather than deleted, so BringSections can put the same records back,
  // once for each call of this function.
  fs::rename(office.ExportFile("740-E"), office.At("740-E.later"));
}

void BringSections(Office& office) {
  fs::rename(office.At("740-E.later"), office.ExportFile("740-E"));
}

void FirstRun(Office& office, int taxpayers) {
  WriteFirstExport(office, taxpayers);
  ASSERT_EQ(office.Run(), 0) << office.RunErrors();
  BringSections(office);
}

int RunAtMost(Office& office, int seconds) {
  const pid_t pid = office.Start();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  int status = 0;
  // waitpid answers 0 while the run is going, and reaps it when it has ended. After a kill the
  // process is still to be reaped, so Office::Wait does that and gives the status.
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      return Office::Wait(pid);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // -1000 stands for a run ended by a signal that this function did not send.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1000;
}

std::map<std::string, std::map<std::string, std::string>> MarkFiles(Office& office) {
  std::map<std::string, std::map<std::string, std::string>> files;
  for (const fs::directory_entry& entry : fs::directory_iterator(office.ArchiveFolder() + "/001")) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("COLORDATA", 0) == 0) files[name] = MarkSet(ReadFile(entry.path().string()));
  }
  return files;
}

std::map<std::string, int> NumbersByTaxpayer(Office& office) {
  std::map<std::string, int> numbers;
  for (const ReturnRow& row : office.Returns()) numbers[row.taxpayer] = std::stoi(row.number);
  return numbers;
}

void ExpectSameArchiveAndMarks(Office& killed, Office& reference) {
  EXPECT_EQ(Office::FirstDifference(killed.ArchiveContent(), reference.ArchiveContent()), "");
  for (const ReturnRow& row : reference.Returns()) {
    int number = std::stoi(row.number);
    bool has = fs::exists(reference.MarkFile(number));
    EXPECT_EQ(fs::exists(killed.MarkFile(number)), has) << "mark file of return " << number;
    // The second check avoids reading a file whose absence was just reported.
    if (has && fs::exists(killed.MarkFile(number))) {
      EXPECT_EQ(MarkSet(ReadFile(killed.MarkFile(number))), MarkSet(ReadFile(reference.MarkFile(number)))) << number;
    }
  }
}

void PrepareOffices(Office& reference, Office& killed, const KilledRun& scenario) {
  const int kTaxpayers = 120;
  for (Office* office : {&reference, &killed}) {
    office->WriteSample(kTaxpayers, 29, scenario.files);
    for (const auto& [file, length] : scenario.kind_zero) {
      if (fs::exists(office->ExportFile(file))) KindZero(*office, file, length);
    }
  }
  // Only the reference is run here; the runs of the other installation are left to the caller.
  for (int i = 0; i < scenario.runs; ++i) ASSERT_EQ(reference.Run(), 0) << reference.RunErrors();
}

void KillWhenReportShows(Office& office, size_t lines) {
  const std::string report = office.ArchiveFolder() + "/LOG/IMPOR001.TXT";
  // A report left by an earlier run would already show enough lines and get the new run killed at
  // its start.
  fs::remove(report);
  pid_t pid = office.Start();
  size_t seen = 0;
  // The sleeps alone allow 120000 x 250 microseconds, or 30 seconds. When they run out the process
  // is killed all the same, and the caller has to judge how far it came.
  for (int i = 0; i < 120000 && seen < lines; ++i) {
    std::this_thread::sleep_for(std::chrono::microseconds(250));
    std::ifstream in(report, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    seen = static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
  }
  // kill also succeeds on a process that has ended but is not yet reaped, so the status from Wait
  // is what tells a killed run from a finished one.
  ASSERT_EQ(kill(pid, SIGKILL), 0);
  ASSERT_EQ(Office::Wait(pid), -SIGKILL) << "the run ended before it was killed";
}

HandChanges ChangeByHandUnderForceData(Office& office) {
  office.WriteSample(12, 17, {"740-ANA", "740-E"});
  KindZero(office, "740-E", kSectionELength);
  EXPECT_EQ(office.Run(), 0) << office.RunErrors();
  // The first run creates the returns; the second finds them in place and can fill their kind 0
  // sections.
  EXPECT_EQ(office.Run(), 0) << office.RunErrors();
  std::map<std::string, int> numbers = NumbersByTaxpayer(office);
  InputFile e = InputFile::Load(office.ExportFile("740-E"), kSectionELength);
  if (e.records.size() < 2 || !numbers.count(TaxpayerKey(e.records[0])) || !numbers.count(TaxpayerKey(e.records[1]))) {
    ADD_FAILURE() << "two section records of existing returns are needed";
    return {};
  }
  HandChanges changes{numbers.at(TaxpayerKey(e.records[0])), numbers.at(TaxpayerKey(e.records[1]))};
  // The user changes the amount of field 27 in both returns and ticks "Forza dati" in one of them.
  const std::string hand(reinterpret_cast<const char*>(&kHandValue), sizeof kHandValue);
  // The patch writes the in-memory bytes of the double, not its digits.
  for (int number : {changes.forced, changes.plain}) office.Patch(15, number, 384, hand);
  office.Patch(15, changes.forced, 42, "X");
  // The next export brings new figures for field 27 (input 366) and field 31 (input 406).
  for (size_t i = 0; i < 2; ++i) {
    Put(e.records[i], 366, "0000000777");
    Put(e.records[i], 406, "0000000555");
  }
  e.Save(office.ExportFile("740-E"));
  return changes;
}

void KillInTheMiddleOfRun(const KilledRun& scenario, const archive_db::ServerLogin* server) {
  const int runs = scenario.runs;
  Office reference, killed(server);
  PrepareOffices(reference, killed, scenario);
  // One run fewer than the reference: with runs = 2, one run completes here and the second is the
  // one killed.
  for (int i = 0; i + 1 < runs; ++i) ASSERT_EQ(killed.Run(), 0) << killed.RunErrors();
  size_t walked = reference.ReportLines().size();
  // The report opens with 6 header lines. With 126 lines in all, the kill comes at 6 + 120 / 3 =
  // 46.
  ASSERT_GT(walked, 6u + 12u) << "enough records to stop in the middle of them";

  // Killed once the report shows a third of its lines.
  KillWhenReportShows(killed, 6 + (walked - 6) / 3);
  // The assertions in KillWhenReportShows end only that function, so its failure is passed on
  // here.
  if (::testing::Test::HasFatalFailure()) return;
  std::vector<Outcome> partial = killed.Outcomes();
  ASSERT_LT(6 + partial.size(), walked) << "killed in the middle";
  ASSERT_GT(partial.size(), 0u);

  // What the report claims, the archive holds.
  for (const Outcome& outcome : partial) {
    auto table = scenario.claimed.find(outcome.section);
    // Sections the scenario does not list are passed over, as are outcomes with a code other than
    // 1.
    if (table != scenario.claimed.end() && outcome.code == 1) {
      EXPECT_FALSE(killed.Record(table->second, std::stoi(outcome.pf)).empty()) << outcome.section << " " << outcome.pf;
    }
  }
  for (const fs::directory_entry& entry : fs::directory_iterator(killed.ArchiveFolder() + "/001")) {
    std::string name = entry.path().filename().string();
    if (name.rfind("COLORDATA", 0) == 0 && entry.path().extension() == ".XML") {
      std::string text = ReadFile(entry.path().string());
      EXPECT_TRUE(text.rfind("<ROOT>", 0) == 0 && text.find("</ROOT>") != std::string::npos) << name << " whole";
    }
  }

  ASSERT_EQ(killed.Run(), 0) << killed.RunErrors();
  ExpectSameArchiveAndMarks(killed, reference);
}

bool TracerWorks() {
  if (!std::filesystem::exists(kTracer)) return false;
  // Being installed is not enough: tracing a trivial command shows whether this machine permits
  // it.
  const std::string probe = std::string(kTracer) + " -qq -o /dev/null true >/dev/null 2>&1";
  return std::system(probe.c_str()) == 0;
}

std::map<std::string, std::string> FolderFiles(const std::string& folder, const std::string& skip) {
  std::map<std::string, std::string> files;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
    std::string relative = fs::relative(entry.path(), folder).string();
    // The match is on the start of the relative path, so "LOG" covers the folder itself and
    // "LOG/IMPOR001.TXT".
    if (!skip.empty() && relative.rfind(skip, 0) == 0) continue;
    files[relative] = entry.is_regular_file() ? ReadFile(entry.path().string()) : "<folder>";
  }
  return files;
}

// The first pass finds files gone or changed, the second new ones. Contents are compared inside
// EXPECT_TRUE, so a mismatch prints the path and not the bytes of both files.
void ExpectSameTree(const std::map<std::string, std::string>& now, const std::map<std::string, std::string>& was) {
  for (const auto& [path, bytes] : was) {
    ASSERT_TRUE(now.count(path)) << path << " is gone";
    EXPECT_TRUE(now.at(path) == bytes) << path << " changed";
  }
  for (const auto& [path, bytes] : now) EXPECT_TRUE(was.count(path)) << path << " is new";
}

}  // namespace xfr::transfer_test
