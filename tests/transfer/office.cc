/*
 * Builds a throwaway installation by running the setup tool, starts the real program on it as a
 * child process, and reads back the report and the archive database so that scenarios can compare
 * them. The constructor lays out the folder that the other Office methods work in. Runs and tools
 * leave their output in fixed files under the temporary folder, so a later call overwrites what an
 * earlier one printed. Archive access goes through OpenArchive, which picks SQLite or the server
 * by whether server_ is set. Record positions count two units per character, hence the halving
 * wherever bytes are touched.
 */
#include "transfer/office.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <sstream>

#include "report/transfer_report.h"
#include "sample/sample_export.h"

// POSIX leaves the declaration of this variable to the program; Start copies the environment from
// it.
extern char** environ;

namespace xfr::transfer_test {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::WriteFile;

namespace {

// ParseOutcomes starts at this index, so a report with no more lines than this gives no outcomes.
constexpr int kHeaderLines = 6;

// Strips spaces only, not tabs or line ends. Once a first non-space is found a last one exists
// too: "  RE  " has them at 2 and 3, so two characters are kept.
std::string Trim(const std::string& text) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The outcome codes by their message text.
int CodeOf(const std::string& message, bool transferred) {
  // The lookup is by the whole text, so a message whose wording changes in the program falls to -1
  // until its entry here follows.
  static const std::map<std::string, int> kCodes = {
      {"Altro utente attivo", 2},
      {"Codice fiscale errato", 3},
      {"Dichiarazione chiusa", 4},
      {"Dichiarazione inesistente in archivio Varevuv AD", 5},
      {"Nome file sequenziali con estensione", 8},
      {"E' necessario eseguire la conversione", 9},
      {"Tipo dichiarazione non ammesso", 10},
      {"Tipo dichiarazione incongruente", 11},
      {"Quadro RF bloccato", 13},
      {"Quadro RG bloccato", 14},
      {"Quadro IRAP bloccato", 15},
      {"Quadro RE bloccato", 16},
      {"Dati gia' recuperati da Calcolo Imposte", 17},
      {"Dati non registrati: errore dell'archivio", 30},
  };
  // No message is a success only together with the transfer mark; an unmarked line that gives no
  // reason is -1.
  if (message.empty()) return transferred ? 1 : -1;
  const std::string field = "Campo '", negative = "' negativo.";
  // The length test keeps the two halves from sharing the quote: "Campo ' negativo." has 17
  // characters and matches both the 7-character start and the 11-character end, but names no
  // field.
  if (!transferred && message.rfind(field, 0) == 0 && message.size() >= field.size() + negative.size() &&
      message.compare(message.size() - negative.size(), negative.size(), negative) == 0)
    return 22;
  // A marked line that still carries a message is contradictory and gets -1, even when the text is
  // in the table.
  auto found = kCodes.find(message);
  return found == kCodes.end() || transferred ? -1 : found->second;
}

// Empty parts between separators are kept, but a separator at the end opens no further part:
// "a\n\nb\n" gives "a", "" and "b". Empty text gives no parts at all.
std::vector<std::string> Split(const std::string& text, const std::string& separator) {
  std::vector<std::string> parts;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find(separator, at);
    if (end == std::string::npos) end = text.size();
    parts.push_back(text.substr(at, end - at));
    at = end + separator.size();
  }
  return parts;
}

// The SQL table of an archive table: each table of a return has a file of its own number.
std::string FileTable(int table) {
  // Pads to three digits, 88 giving "F088". The min keeps the unsigned subtraction from wrapping
  // on numbers of four digits or more, which stay whole.
  std::string number = std::to_string(table);
  return "F" + std::string(3 - std::min<size_t>(3, number.size()), '0') + number;
}

// Drops the first of Number4's digits, so 88 goes through "0088" to "088". Table numbers must stay
// below 1000, or the leading digit is lost.
std::string Table3(int table) {
  return Number4(table).substr(1);
}

// The stamps of the control record that differ between two runs on the same data: (byte offset, length).
const std::vector<std::pair<size_t, size_t>> kStampBytes = {{92 / 2, 8},  {108 / 2, 6},  {120 / 2, 10}, {572 / 2, 8},
                                                            {588 / 2, 6}, {2048 / 2, 8}, {2064 / 2, 6}};

// A blob value as the engine's SQL writes it.
std::string BlobLiteral(const std::string& bytes, bool server);

// The loop variable is unsigned so that bytes from 0x80 up give indexes 0 to 15: 0xE8 picks digits
// 14 and 8, "E8". With a signed char the shift could go negative.
std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  for (unsigned char c : bytes) {
    hex += kDigits[c >> 4];
    hex += kDigits[c & 15];
  }
  return hex;
}

// PostgreSQL reads X'..' as a bit string, so the server needs decode instead. Hex digits also
// spare the statement from quotes or zero bytes in the data.
std::string BlobLiteral(const std::string& bytes, bool server) {
  return server ? "decode('" + Hex(bytes) + "', 'hex')" : "X'" + Hex(bytes) + "'";
}

}  // namespace

// Faults in the layout are reported as test failures but do not stop the parse, so a scenario
// still sees the lines that could be read.
std::vector<Outcome> ParseOutcomes(const std::vector<std::string>& lines) {
  std::vector<Outcome> outcomes;
  for (size_t i = kHeaderLines; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    Outcome outcome;
    // The closing line is no outcome and has its own layout, so it must be recognised before the
    // width is checked.
    if (line.rfind(kClosingLineStart, 0) == 0) {
      if (i + 1 != lines.size()) ADD_FAILURE() << "the closing line is not the last: \"" << line << "\"";
      continue;
    }
    // The columns are cut at fixed offsets, the last one ending at 72 + 57 = 129. The exact width
    // both proves the layout and keeps substr within the line.
    if (line.size() != 130) {
      ADD_FAILURE() << "an outcome line of " << line.size() << " characters: \"" << line << "\"";
      continue;
    }
    outcome.pf = line.substr(2, 4);
    outcome.fiscal = line.substr(34, 17);
    outcome.section = Trim(line.substr(52, 17));
    // The column separator is compared along with the mark, so a shifted column does not count as
    // a transfer.
    outcome.transferred = line.substr(69, 2) == "|X";
    outcome.message = Trim(line.substr(72, 57));
    outcome.code = CodeOf(outcome.message, outcome.transferred);
    outcomes.push_back(outcome);
  }
  return outcomes;
}

// The setup tool runs as its own process, as an office runs it: each layout loads the ODBC drivers for the
// reference tables afresh, and nothing of one layout's driver state reaches the next.
void Office::LayOut(const std::vector<std::string>& extra) {
  // The password file must exist before this call; the constructor writes it. The open command is
  // the system's "true", which succeeds without doing anything.
  std::vector<std::string> args = {
      dir_, "--data", XFRCONT_DATA_DIR, "--password-file", temp_ / "password.txt", "--open-command", "true"};
  args.insert(args.end(), extra.begin(), extra.end());
  int status = -1;
  Capture(XFRCONT_SETUP_BIN, args, &status);
  // Only an EXPECT, so a failed setup is recorded and the scenario goes on with whatever was laid
  // out.
  EXPECT_EQ(status, 0) << ReadFile(temp_ / "tool-err.txt");
}

// The password reaches the tool by way of a file, so the file has to be written before the options
// are used.
std::vector<std::string> Office::ServerOptions(const archive_db::ServerLogin& server) {
  WriteFile(temp_ / "server-password.txt", server.password + "\n");
  return {"--archive-server",        server.host + ":" + std::to_string(server.port),
          "--archive-user",          server.user,
          "--archive-password-file", temp_ / "server-password.txt"};
}

// The installation is already there, which is why --force is added. server_ is set only after the
// new layout; from then on OpenArchive and the SQL literals follow the server form.
void Office::MoveToServer(const archive_db::ServerLogin& server) {
  std::vector<std::string> options = ServerOptions(server);
  options.insert(options.begin(), "--force");
  LayOut(options);
  server_ = server;
  server_->schema = "a740_2022";
}

// dir_ is derived from temp_, so temp_ must stay declared before it in the class. The password
// file comes before LayOut, which passes its path to the setup tool.
Office::Office(const archive_db::ServerLogin* server) : dir_(temp_ / "office") {
  WriteFile(temp_ / "password.txt", "Prova-Ufficio-7\n");
  std::vector<std::string> options;
  if (server) {
    server_ = *server;
    // The schema is set on the stored copy alone, for the connections of OpenArchive; the setup
    // options do not carry it.
    server_->schema = "a740_2022";
    options = ServerOptions(*server);
  }
  LayOut(options);
  runtime_ = temp_ / "runtime";
  fs::create_directories(runtime_);
  fs::create_directories(temp_ / "tmp");
}

std::string Office::MarkFile(int number) const {
  return ArchiveFolder() + "/001/COLORDATA" + Number4(number) + ".XML";
}

// The ASSERT at the end leaves only this method: the caller goes on after a failure unless it
// checks for one itself.
void Office::WriteSample(int taxpayers, unsigned seed, const std::vector<std::string>& files) {
  sample::SampleOptions options;
  options.taxpayers = taxpayers;
  options.seed = seed;
  options.out_folder = At("e/EXPORT");
  options.files = files;
  options.definitions = std::string(XFRCONT_DATA_DIR) + "/definitions/TCO";
  options.fault_percent = 0;
  sample::SampleSummary summary;
  Status written = sample::WriteSample(options, &summary);
  ASSERT_TRUE(written.ok()) << written.message();
}

// The reference is to one shared list, so a scenario that varies a field copies it first. Fields
// are counted from 1 in the scenarios: field 3 is the export folder, field 4 the archive number.
const std::vector<std::string>& Office::ByNumber() {
  static const std::vector<std::string> kFields = {"C", "D", "E:\\EXPORT\\", "1", "1", "0", "0", "1", "0"};
  return kFields;
}

// Differs from ByNumber in field 8 alone, "0" in place of "1".
const std::vector<std::string>& Office::ByLogin() {
  static const std::vector<std::string> kFields = {"C", "D", "E:\\EXPORT\\", "1", "1", "0", "0", "0", "0"};
  return kFields;
}

// Arguments, environment and file names are all prepared before the fork, so that the child only
// opens files, redirects and calls execve.
pid_t Office::Start(const std::vector<std::string>& fields) {
  std::vector<std::string> variables = {"XFRCONT_HOST=" + At("host.ini"), "TMPDIR=" + (temp_ / "tmp"),
                                        "XDG_RUNTIME_DIR=" + runtime_};
  // The three variables set above are left out of the inherited ones; otherwise the child would
  // get two entries of the same name.
  for (char** variable = environ; *variable != nullptr; ++variable) {
    std::string text = *variable;
    std::string name = text.substr(0, text.find('='));
    if (name != "XFRCONT_HOST" && name != "TMPDIR" && name != "XDG_RUNTIME_DIR") variables.push_back(text);
  }
  std::vector<char*> envp;
  // These pointers lead into the strings of `variables`, so nothing may be added to that vector
  // from here until execve. The same holds for `args` and argv below.
  for (std::string& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);
  // With a launcher, its first word becomes argv[0], the file execve starts. execve does not
  // search PATH, so that word has to be a path.
  std::vector<std::string> args = launcher_;
  args.push_back(XFRCONT_BIN);
  for (const std::string& field : fields) args.push_back(field);
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::string out = temp_ / "run-out.txt", err = temp_ / "run-err.txt";

  pid_t pid = fork();
  if (pid == 0) {
    int in = open("/dev/null", O_RDONLY);
    // Opened with O_TRUNC, so after each start the two files hold the output of that run alone.
    int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || o < 0 || e < 0) _exit(127);
    dup2(in, 0);
    dup2(o, 1);
    dup2(e, 2);
    execve(argv[0], argv.data(), envp.data());
    // Reached only when execve fails. _exit skips the exit handlers and buffered output that the
    // child inherited from the test process.
    _exit(127);
  }
  EXPECT_GT(pid, 0) << std::strerror(errno);
  return pid;
}

// An exit status of 6 answers 6, a death by signal 9 answers -9, and -1000 lies outside both
// ranges. The wait reaps the child, so a pid can be waited for once.
int Office::Wait(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1000;
  if (WIFSIGNALED(status)) return -WTERMSIG(status);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1000;
}

std::string Office::RunUnprivileged() {
  // Root writes whatever the permissions say; any other user is bound by them already.
  if (geteuid() != 0) return "";
  const char* kSetpriv = "/usr/bin/setpriv";
  // The reason is returned rather than failed on, so that the caller can skip its case.
  if (!fs::exists(kSetpriv)) return std::string(kSetpriv) + " is not installed: a run as root ignores permissions";
  const fs::perms everyone = fs::perms::others_read | fs::perms::others_write | fs::perms::others_exec;
  // Only entries that exist now are opened up; what is created later keeps the permissions it is
  // created with.
  fs::permissions(temp_.path(), everyone, fs::perm_options::add);
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(temp_.path())) {
    // Directories need the execute bit to be entered; files get read and write only.
    fs::permissions(entry.path(), entry.is_directory() ? everyone : fs::perms::others_read | fs::perms::others_write,
                    fs::perm_options::add);
  }
  // Replaces any words given to SetLauncher. setpriv changes the user and then executes the
  // program in its place, so the pid from Start is still that of xfrcont.
  launcher_ = {kSetpriv, "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
  return "";
}

int Office::Run(const std::vector<std::string>& fields) {
  return Wait(Start(fields));
}

std::string Office::RunErrors() const {
  std::string log = fs::exists(At("messages.log")) ? ReadFile(At("messages.log")) : "";
  return ReadFile(temp_ / "run-err.txt") + log;
}

std::string Office::RunOutput() const {
  return ReadFile(temp_ / "run-out.txt");
}

void Office::AddHostSetting(const std::string& section, const std::string& line) {
  std::string text = ReadFile(At("host.ini"));
  const std::string header = "[" + section + "]";
  // The header counts only at the start of a line, so the same text inside a value is not taken
  // for the section.
  size_t at = text.rfind(header, 0) == 0 ? 0 : text.find("\n" + header);
  if (at == std::string::npos) {
    text += "\n" + header + "\n" + line + "\n";
  } else {
    // `at` may be the line break before the header, hence the search from at + 1. The new line
    // goes directly under the header: "[A]\nx=1\n" gets it at offset 4, ahead of x=1.
    const size_t end = text.find('\n', at + 1);
    text.insert(end == std::string::npos ? text.size() : end + 1, line + "\n");
  }
  testing::WriteFile(At("host.ini"), text);
}

std::string Office::LastRunErrors() const { return ReadFile(temp_ / "run-err.txt"); }

std::string Office::ToolErrors() const { return ReadFile(temp_ / "tool-err.txt"); }

std::vector<std::string> Office::ReportLines(int user, const std::string& tail) const {
  std::string path = ArchiveFolder() + "/LOG/IMPOR" + Number4(user).substr(1) + tail + ".TXT";
  // A report that was never made looks the same as an empty one: no lines.
  if (!fs::exists(path)) return {};
  std::string text = ReadFile(path);
  EXPECT_TRUE(text.empty() || (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0))
      << "every line ends with CR LF";
  std::vector<std::string> lines = Split(text, "\r\n");
  // Splitting on CR LF leaves a bare LF inside a line, where this check finds it.
  for (const std::string& line : lines) EXPECT_EQ(line.find('\n'), std::string::npos) << line;
  return lines;
}

// Arguments are put in single quotes, so backslashes and spaces reach the program unchanged, but
// an argument must not itself contain a single quote. Setup, Returns, Dump and ArchiveTool all
// write the same two output files, so ToolErrors speaks of the latest of them.
std::string Office::Capture(const std::string& program, const std::vector<std::string>& args, int* status) {
  std::string command = "XFRCONT_HOST='" + At("host.ini") + "' '" + program + "'";
  for (const std::string& arg : args) command += " '" + arg + "'";
  std::string out = temp_ / "tool-out.txt";
  command += " >'" + out + "' 2>'" + (temp_ / "tool-err.txt") + "' </dev/null";
  int raw = std::system(command.c_str());
  *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return ReadFile(out);
}

std::vector<ReturnRow> Office::Returns() {
  int status = -1;
  std::string text = Capture(XFRCONT_ARCHIVE_BIN, {"returns"}, &status);
  EXPECT_EQ(status, 0) << ReadFile(temp_ / "tool-err.txt");
  std::vector<ReturnRow> rows;
  std::vector<std::string> lines = Split(text, "\n");
  // Starts at 1 to pass over the line of column names.
  for (size_t i = 1; i < lines.size(); ++i) {
    std::vector<std::string> cells = Split(lines[i] + "\t", "\t");
    // Split drops an empty cell at the end of a line; the resize brings each row to the five cells
    // read below.
    cells.resize(5);
    rows.push_back(ReturnRow{cells[0], cells[1], cells[2], cells[3], cells[4]});
  }
  return rows;
}

std::string Office::Dump(int number, const std::vector<int>& tables) {
  std::vector<std::string> args = {"dump", std::to_string(number)};
  for (int table : tables) args.push_back(std::to_string(table));
  int status = -1;
  std::string text = Capture(XFRCONT_ARCHIVE_BIN, args, &status);
  EXPECT_EQ(status, 0) << ReadFile(temp_ / "tool-err.txt");
  return text;
}

// Table 88, field 15 is looked up as "088.015" plus a tab, and the value is what follows the last
// tab of that line. A field shown with an empty value cannot be told from one not shown.
std::string Office::DumpValue(const std::string& dump, int table, int field) {
  std::string name = Table3(table) + "." + Table3(field) + "\t";
  for (const std::string& line : Split(dump, "\n")) {
    if (line.rfind(name, 0) == 0) return line.substr(line.rfind('\t') + 1);
  }
  return "";
}

// Each call opens a connection of its own, closed by its owner. A failed open is recorded, but the
// backend is returned all the same.
std::unique_ptr<archive_db::ArchiveBackend> Office::OpenArchive() {
  std::unique_ptr<archive_db::ArchiveBackend> archive =
      server_ ? archive_db::NewPostgresBackend(*server_) : archive_db::NewSqliteBackend();
  archive->SetBusyTimeout(10000);
  EXPECT_EQ(archive->Open(server_ ? "CBSTUDIO-" : ArchiveFolder() + "/cbstudio.sqlite", false),
            archive_db::BackendCode::kOk)
      << archive->LastError();
  return archive;
}

// A failed query is recorded with its SQL text and the scenario continues with the record set as
// it stands.
archive_db::RecordSet Office::Query(archive_db::ArchiveBackend& archive, const std::string& sql,
                                    std::vector<archive_db::SqlValue> params) {
  archive_db::RecordSet rows;
  EXPECT_EQ(archive.Query({sql, std::move(params)}, &rows), archive_db::BackendCode::kOk)
      << sql << ": " << archive.LastError();
  return rows;
}

std::string Office::ArchiveContent(bool with_stamps) {
  std::unique_ptr<archive_db::ArchiveBackend> archive = OpenArchive();
  // PostgreSQL keeps unquoted names in lower case; upper() gives them the form SQLite lists, so
  // contents from the two kinds of archive can be compared.
  archive_db::RecordSet list = Query(
      *archive, server_ ? "SELECT upper(tablename) AS name FROM pg_tables WHERE schemaname = current_schema() "
                          "AND tablename ~ '^f[0-9]+$' ORDER BY 1"
                        : "SELECT name FROM sqlite_master WHERE type = 'table' AND name GLOB 'F[0-9]*' ORDER BY name");
  std::vector<std::string> tables;
  for (list.MoveFirst(); !list.Eof(); list.MoveNext()) tables.push_back(archive_db::SqlText(list.Field("name")));
  std::ostringstream content;
  for (const std::string& table : tables) {
    // Files outside the archive folder have no archive number.
    archive_db::RecordSet columns =
        Query(*archive,
              server_ ? "SELECT 1 AS found FROM information_schema.columns WHERE table_schema = current_schema() AND "
                        "table_name = lower(?) AND column_name = 'sys_numarc'"
                      : "SELECT 1 AS found FROM pragma_table_info(?) WHERE name = 'Sys_NumArc'",
              {archive_db::SqlValue(table)});
    // An empty literal stands in for the missing column, so one SELECT serves both kinds of table.
    std::string numbered = columns.RecordCount() > 0 ? "Sys_NumArc" : "''";
    // Sys_Identity only settles the order of rows with equal keys. It is not printed, so two
    // archives that numbered their rows differently still compare equal.
    archive_db::RecordSet rows = Query(*archive, "SELECT " + numbered + " AS a, Sys_Tab, Sys_Key1, Sys_Record FROM " +
                                                     table + " ORDER BY 1, Sys_Key1, Sys_Tab, Sys_Identity");
    for (rows.MoveFirst(); !rows.Eof(); rows.MoveNext()) {
      std::string record = archive_db::SqlText(rows.Field("Sys_Record"));
      int tab = static_cast<int>(archive_db::SqlNumber(rows.Field("Sys_Tab")));
      // The stamps are overwritten at equal length, so every other byte keeps its position for
      // FirstDifference.
      if (tab == 88 && !with_stamps) {
        for (auto [offset, length] : kStampBytes) {
          if (offset + length <= record.size()) record.replace(offset, length, std::string(length, '#'));
        }
      }
      // One line names the record and the next, indented by two spaces, holds its bytes.
      // FirstDifference tells the two apart by that indent.
      content << table << " " << archive_db::SqlText(rows.Field("a")) << " " << tab << " "
              << Hex(archive_db::SqlText(rows.Field("Sys_Key1"))) << "\n  " << Hex(record) << "\n";
    }
  }
  return content.str();
}

std::string Office::FirstDifference(const std::string& content, const std::string& other) {
  std::vector<std::string> a = Split(content, "\n"), b = Split(other, "\n");
  std::string record = "the first record";
  for (size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
    // The texts agree up to here, so the last record line seen tells where the shorter one ended.
    if (i >= a.size() || i >= b.size()) return "one has more records after " + record;
    if (a[i].rfind("  ", 0) != 0) {
      if (a[i] != b[i]) return "record " + a[i] + " against " + b[i];
      record = a[i];
      continue;
    }
    if (a[i] == b[i]) continue;
    size_t at = 0;
    while (at < a[i].size() && at < b[i].size() && a[i][at] == b[i][at]) ++at;
    // Takes off the indent and halves the hex digits: a difference at character 94 is byte 46,
    // reported as position 92. The texts shown are up to 16 digits, eight bytes, from each side.
    size_t byte = (at - 2) / 2;
    return "record " + record + " at position " + std::to_string(byte * 2) + ": " + a[i].substr(2 + byte * 2, 16) +
           " against " + b[i].substr(2 + byte * 2, 16);
  }
  return "";
}

int64_t Office::RecordPosition(archive_db::ArchiveBackend& archive, int table, int number, std::string* record) {
  archive_db::RecordSet rows = Query(archive,
                                     "SELECT Sys_Identity, Sys_Key1, Sys_Record FROM " + FileTable(table) +
                                         " WHERE Sys_Tab = ? AND Sys_NumArc = '001' ORDER BY Sys_Key1",
                                     {archive_db::SqlValue(static_cast<int64_t>(table))});
  for (rows.MoveFirst(); !rows.Eof(); rows.MoveNext()) {
    // The key begins with the four-digit return number, so the first match in key order wins when
    // a return has several records in the table.
    if (archive_db::SqlText(rows.Field("Sys_Key1")).compare(0, 4, Number4(number)) != 0) continue;
    *record = archive_db::SqlText(rows.Field("Sys_Record"));
    return static_cast<int64_t>(archive_db::SqlNumber(rows.Field("Sys_Identity")));
  }
  // Cleared so that callers can tell a missing record by its emptiness, as Patch does.
  record->clear();
  return 0;
}

std::string Office::Record(int table, int number) {
  std::unique_ptr<archive_db::ArchiveBackend> archive = OpenArchive();
  std::string record;
  RecordPosition(*archive, table, number, &record);
  return record;
}

std::vector<std::string> Office::Records(int table, int number) {
  std::unique_ptr<archive_db::ArchiveBackend> archive = OpenArchive();
  archive_db::RecordSet rows = Query(*archive,
                                     "SELECT Sys_Key1, Sys_Record FROM " + FileTable(table) +
                                         " WHERE Sys_Tab = ? AND Sys_NumArc = '001' ORDER BY Sys_Key1, Sys_Identity",
                                     {archive_db::SqlValue(static_cast<int64_t>(table))});
  // Unlike Record, which stops at the first match, this collects all rows of the return.
  std::vector<std::string> records;
  for (rows.MoveFirst(); !rows.Eof(); rows.MoveNext()) {
    if (archive_db::SqlText(rows.Field("Sys_Key1")).compare(0, 4, Number4(number)) == 0) {
      records.push_back(archive_db::SqlText(rows.Field("Sys_Record")));
    }
  }
  return records;
}

void Office::Patch(int table, int number, int position, const std::string& bytes) {
  std::unique_ptr<archive_db::ArchiveBackend> archive = OpenArchive();
  std::string record;
  const int64_t id = RecordPosition(*archive, table, number, &record);
  // Must come before the replace, which throws when its position lies past the end of the string.
  ASSERT_FALSE(record.empty()) << "return " << number << " has no record of table " << table;
  // Overwrites as many bytes as are given, so the record keeps its length as long as they end
  // inside it.
  record.replace(static_cast<size_t>(position / 2), bytes.size(), bytes);
  int64_t changed = 0;
  EXPECT_EQ(archive->Execute({"UPDATE " + FileTable(table) + " SET Sys_Record = " +
                                  BlobLiteral(record, server_.has_value()) + " WHERE Sys_Identity = ?",
                              {archive_db::SqlValue(id)}},
                             &changed),
            archive_db::BackendCode::kOk)
      << archive->LastError();
  // The identity selects a single row; any other count means that the change did not reach the
  // record.
  EXPECT_EQ(changed, 1);
}

void Office::Insert(int table, int number, int length, const std::map<int, std::string>& at_positions,
                    const std::string& key_tail) {
  // A new record as the program builds one: record state "I", the return number and the table code of
  // its key; everything else blank.
  std::string record(static_cast<size_t>(length), ' ');
  record[0] = 'I';
  // Return 7 in table 88 gets the key "0007088"; a key_tail takes the place of the "088".
  std::string key = Number4(number) + (key_tail.empty() ? Table3(table) : key_tail);
  // The key is written into the record as well as into Sys_Key1, at byte 12, so `length` must
  // leave room for it.
  record.replace(24 / 2, key.size(), key);
  // Applied last, so the given bytes win over the state and key set above, while Sys_Key1 keeps
  // the key as built.
  for (const auto& [position, bytes] : at_positions)
    record.replace(static_cast<size_t>(position / 2), bytes.size(), bytes);
  std::unique_ptr<archive_db::ArchiveBackend> archive = OpenArchive();
  const bool server = server_.has_value();
  EXPECT_EQ(archive->Execute(
                {"INSERT INTO " + FileTable(table) + " (Sys_NumArc, Sys_Tab, Sys_Key1, Sys_Record) VALUES ('001', ?, " +
                     BlobLiteral(key, server) + ", " + BlobLiteral(record, server) + ")",
                 {archive_db::SqlValue(static_cast<int64_t>(table))}},
                nullptr),
            archive_db::BackendCode::kOk)
      << archive->LastError();
}

void Office::CopyArchiveSettings(const std::string& number) {
  std::unique_ptr<archive_db::ArchiveBackend> archive = OpenArchive();
  // FileTable would answer "F070" for this table, so the name is written out.
  const std::string file = "F018";  // table 070 is kept in file 18 of the definitions
  // Only the archive number is replaced in the copied row. The count of rows is not asked for, so
  // an archive 001 without settings copies nothing and raises no failure.
  EXPECT_EQ(archive->Execute({"INSERT INTO " + file + " (Sys_NumArc, Sys_Tab, Sys_Key1, Sys_Record) SELECT ?, Sys_Tab, " +
                                  "Sys_Key1, Sys_Record FROM " + file + " WHERE Sys_NumArc = '001' AND Sys_Tab = 70",
                              {archive_db::SqlValue(number)}},
                             nullptr),
            archive_db::BackendCode::kOk)
      << archive->LastError();
}

// Each record keeps its CR LF: at a table length of 690 the cuts are 692 bytes apart. An
// incomplete last record fails the size check and is left out.
InputFile InputFile::Load(const std::string& path, int table_length) {
  InputFile file;
  std::string bytes = ReadFile(path);
  size_t size = static_cast<size_t>(table_length) + 2;
  EXPECT_EQ(bytes.size() % size, 0u) << path;
  for (size_t at = 0; at + size <= bytes.size(); at += size) file.records.push_back(bytes.substr(at, size));
  return file;
}

// The records still hold their line ends, so joining them gives back the loaded file, with
// whatever changes were made in between.
void InputFile::Save(const std::string& path) const {
  std::string bytes;
  for (const std::string& record : records) bytes += record;
  WriteFile(path, bytes);
}

// 7 becomes "0007"; the min stops the unsigned subtraction from wrapping, so 12345 stays as it is.
std::string Number4(int number) {
  std::string text = std::to_string(number);
  return std::string(4 - std::min<size_t>(4, text.size()), '0') + text;
}

// Replaces in place, position 6 being byte 3. The position must not lie past the end of the
// record, and text that runs over the end lengthens it.
void Put(std::string& record, int position, const std::string& text) {
  record.replace(static_cast<size_t>(position / 2), text.size(), text);
}

// Position counts two units per character, but the length is in characters.
std::string Get(const std::string& record, int position, int length) {
  return record.substr(static_cast<size_t>(position / 2), static_cast<size_t>(length));
}

std::string TaxpayerKey(const std::string& record) {
  // The two pieces are neighbours: 16 characters from byte 3 end at byte 19, which is position 38.
  std::string key = Get(record, 6, 16) + Get(record, 38, 1);
  // Leading spaces go and the resize pads on the right instead, so the key is left-aligned. A
  // blank key is erased whole and comes back as 17 spaces.
  key.erase(0, key.find_first_not_of(' ') == std::string::npos ? key.size() : key.find_first_not_of(' '));
  key.resize(17, ' ');
  return key;
}

}  // namespace xfr::transfer_test
