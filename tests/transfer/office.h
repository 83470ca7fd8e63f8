#pragma once
// An office's installation for the end-to-end scenarios: laid out by the setup tool in a temporary
// folder, with the real programs run on it, and the report, the archive and the mark files read back.

#include <sys/types.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "components/archive_db/backend.h"
#include "components/archive_db/record_set.h"
#include "support/temp_dir.h"

namespace xfr::transfer_test {

// One outcome line of the report, cut into its columns.
struct Outcome {
  std::string pf;       // "0001", "----"
  std::string fiscal;   // 17 characters
  std::string section;  // trimmed
  bool transferred = false;
  std::string message;  // trimmed
  int code = -1;        // the outcome code the message stands for; -1 when it is none of them
};

// The outcome lines of a report (after its six header lines).
std::vector<Outcome> ParseOutcomes(const std::vector<std::string>& lines);

// One row of `xfrcont-archive returns`.
struct ReturnRow {
  std::string number, taxpayer, kind, irap_kind, closed;
};

class Office {
 public:
  // The archive in its SQLite file, or, given a server, in the office's database there (the setup's
  // --archive-server).
  explicit Office(const archive_db::ServerLogin* server = nullptr);

  const std::string& dir() const { return dir_; }
  std::string At(const std::string& relative) const { return dir_ + "/" + relative; }
  std::string ExportFile(const std::string& name) const { return At("e/EXPORT/" + name); }
  std::string ArchiveFolder() const { return At("d/STUDIO/2022/740-2022/ARCHIVI"); }
  std::string MarkFile(int number) const;

  // Writes the sample export of `taxpayers` taxpayers (no faults) into E:\EXPORT.
  void WriteSample(int taxpayers, unsigned seed, const std::vector<std::string>& files);

  // The command line of a run by user 1 with returns locked, and of a run that logs in (user 0).
  static const std::vector<std::string>& ByNumber();
  static const std::vector<std::string>& ByLogin();

  // Runs xfrcont on the installation and answers its exit status.
  int Run(const std::vector<std::string>& fields = ByNumber());
  // Words put before xfrcont's path when it is started (a tracer that injects faults); none by default.
  void SetLauncher(std::vector<std::string> words) { launcher_ = std::move(words); }
  // From now on xfrcont runs as a user bound by file permissions (as root: "nobody", the installation
  // opened to everyone first, so that what a case makes read only afterwards is all it cannot write).
  // Empty, or why it cannot be done here.
  std::string RunUnprivileged();
  // Starts xfrcont without waiting; Wait answers the exit status (-signal when it was killed).
  pid_t Start(const std::vector<std::string>& fields = ByNumber());
  static int Wait(pid_t pid);
  std::string RunErrors() const;
  // What the last run printed on standard output.
  std::string RunOutput() const;
  // Adds a line to a section of the host settings file (the section made when missing).
  void AddHostSetting(const std::string& section, const std::string& line);
  // The standard error of the last run alone (RunErrors adds the message log of every run).
  std::string LastRunErrors() const;
  // The folder of the single-instance lock (XDG_RUNTIME_DIR of the runs); one per office unless shared.
  const std::string& RuntimeFolder() const { return runtime_; }
  void SetRuntimeFolder(std::string folder) { runtime_ = std::move(folder); }

  // Runs xfrcont-archive with the arguments; its standard output (the exit status to `status`).
  std::string ArchiveTool(const std::vector<std::string>& args, int* status) {
    return Capture(XFRCONT_ARCHIVE_BIN, args, status);
  }
  // The standard error of the last ArchiveTool.
  std::string ToolErrors() const;
  // Lays the installation out again with its archive on the server (xfrcont-setup --force --archive-server).
  void MoveToServer(const archive_db::ServerLogin& server);

  // The report of a user ("IMPOR" + the user number + `tail` + ".TXT"; a preview's tail is "-ANTEPRIMA").
  std::vector<std::string> ReportLines(int user = 1, const std::string& tail = "") const;
  std::vector<Outcome> Outcomes(int user = 1, const std::string& tail = "") const {
    return ParseOutcomes(ReportLines(user, tail));
  }

  // xfrcont-archive returns, and dump of one return (the named tables, or all of them).
  std::vector<ReturnRow> Returns();
  std::string Dump(int number, const std::vector<int>& tables = {});
  // The value of field `field` of table `table` in a dump; empty when the dump does not show it.
  static std::string DumpValue(const std::string& dump, int table, int field);

  // Every record of the archive database in key order, as text, with the stamps of the control record
  // (date, time and user of the last change, of the last transfer and of the business income) blanked
  // unless `with_stamps`.
  std::string ArchiveContent(bool with_stamps = false);
  // Where two archive contents first differ (the record and the record-buffer position); empty when
  // they are the same.
  static std::string FirstDifference(const std::string& content, const std::string& other);
  // The record bytes of table t of return `number`; empty when there is none.
  std::string Record(int table, int number);
  // Every record of table t of return `number`, in key order (rows of one key in the order inserted).
  std::vector<std::string> Records(int table, int number);
  // A change made by hand in the return's program: bytes put at a record-buffer position (two units per
  // character) of the return's record of table t, which must exist.
  void Patch(int table, int number, int position, const std::string& bytes);
  // A second archive of the office, as the setup lays one out: archive 001's settings record (table 070)
  // copied under the number given.
  void CopyArchiveSettings(const std::string& number);
  // A record of table t that the return did not have: blank, with its record state, key and the bytes
  // given at their positions.
  // `key_tail` is what key 1 holds after the return number (the table code unless given).
  void Insert(int table, int number, int length, const std::map<int, std::string>& at_positions,
              const std::string& key_tail = "");
  // The archive database as an SQL client opens it.
  std::unique_ptr<archive_db::ArchiveBackend> OpenArchive();

 private:
  static archive_db::RecordSet Query(archive_db::ArchiveBackend& archive, const std::string& sql,
                                     std::vector<archive_db::SqlValue> params = {});
  // The position and record of the return's record of table t; 0 and empty when there is none.
  int64_t RecordPosition(archive_db::ArchiveBackend& archive, int table, int number, std::string* record);
  std::string Capture(const std::string& program, const std::vector<std::string>& args, int* status);
  // Runs xfrcont-setup on the installation's folder with the test's password and the options given.
  void LayOut(const std::vector<std::string>& options);
  // The setup's options of an archive on the server (its password written to a file of the test).
  std::vector<std::string> ServerOptions(const archive_db::ServerLogin& server);

  testing::TempDir temp_;
  std::string dir_;
  std::optional<archive_db::ServerLogin> server_;
  std::vector<std::string> launcher_;
  std::string runtime_;
};

// An input file cut into its records (the table length plus CR LF each).
struct InputFile {
  static InputFile Load(const std::string& path, int table_length);
  void Save(const std::string& path) const;
  std::vector<std::string> records;
};

// A return number as the report and the keys write it ("0007").
std::string Number4(int number);

// Puts text into a record at a record-buffer position.
void Put(std::string& record, int position, const std::string& text);
std::string Get(const std::string& record, int position, int length);
// The 17-character taxpayer key of an input record.
std::string TaxpayerKey(const std::string& record);

// Record lengths of the input tables used here.
inline constexpr int kMasterLength = 690;     // 801, "740-ANA"
inline constexpr int kSectionELength = 927;   // 802, "740-E"
inline constexpr int kSectionFLength = 3118;  // 804, "740-F"
inline constexpr int kSectionGLength = 2087;  // 803, "740-G"

}  // namespace xfr::transfer_test
