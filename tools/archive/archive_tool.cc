/*
 * Parses the command line, then answers one command on an installation's archive of returns, with
 * rows or JSON on the output stream and refusals on the error stream. The page command is handed
 * on directly; the others go through Inspector::Run, which prepares paths, table definitions,
 * areas and record operations in that order, since each step builds on the one before. Verify
 * branches off there with a backend of its own, while the other commands share one archive
 * component that Run opens before them and closes after them. Helpers report failure by return
 * value, and the result of a command is the exit status.
 */
#include "archive_tool.h"

#include <cctype>
#include <memory>
#include <ostream>
#include <stdexcept>

#include "force_data.h"

#include "archive/archive_numbers.h"
#include "archive/declaration_locks.h"
#include "archive/db_connection/archive_server.h"
#include "archive/db_connection/server_config.h"
#include "archive/file_spec_builder.h"
#include "archive/record_operations.h"
#include "archive/record_reads.h"
#include "archive/run_table.h"
#include "components/archive_db/backend.h"
#include "components/archive_db/file_spec.h"
#include "environment/environment.h"
#include "environment/program_options.h"
#include "environment/settings_files.h"
#include "environment/text.h"
#include "page_command.h"
#include "platform/codepage.h"
#include "platform/ini_document.h"
#include "records/record_keys.h"
#include "records/table_areas.h"
#include "records/table_definitions.h"
#include "platform/process.h"
#include "platform/files.h"
#include "run/run_history.h"
#include "run/run_settings.h"
#include "tool_text.h"
#include "archive_verify.h"
#include "run/run_undo.h"
#include "run/user_management_start.h"

namespace xfr::archive_tool {

namespace {

// Undo that was not refused takes its status from UndoExitStatus instead, and a command line that
// does not parse ends with kExitUsage.
constexpr int kExitDone = 0;
constexpr int kExitRefused = 1;
constexpr int kExitFindings = 4;  // verify found something wrong

// Thrown by the terminate hook: a fatal message ended the reading of the installation.
struct Ended : std::runtime_error {
  // The text is not shown: Run catches the type while loading the definitions and prints a refusal
  // of its own.
  Ended() : std::runtime_error("ended") {}
};

// Filled by ParseOptions; the initial values stand for options that are not given. Drives are a
// capital letter with a colon and the archive is text of three digits, because both are joined
// into paths or compared as they stand.
struct Options {
  std::string program_drive = "C:";
  std::string data_drive = "D:";
  std::string archive = "001";
  bool json = false;  // one JSON document instead of tab-separated rows
  bool preview = false;  // undo: everything undone again at the end
  // page: whose kept files; undo: the user of user management it works as.
  int16_t user_number = 1;
  // copy: the server "HOST[:PORT]", its login and the file whose first line is the password.
  std::string to_server, user, password_file;
  // The first argument that is neither an option nor an option's value; the later ones go to
  // operands in their order.
  std::string command;
  std::vector<std::string> operands;
  // force-data: the ticks its SECTION names and what to do with them.
  std::vector<sections::ForceDataTick> ticks;
  ForceDataAction action = ForceDataAction::kShow;
  // Feeds the for_writing hook before the archive is opened. For force-data, show counts as
  // reading, while on and off both write.
  bool Writes() const { return command == "force-data" && action != ForceDataAction::kShow; }
};

// Goes to AnswerStandardOptions and is printed after the message of a parse problem. The limits it
// states, such as 3 digits for an archive, are enforced in ParseOptions and have to be changed
// together with it.
const char kUsage[] =
    "usage: xfrcont-archive [-p DRIVE] [-d DRIVE] [--json] archives\n"
    "       xfrcont-archive [-p DRIVE] [-d DRIVE] [-a ARCHIVE] [--json] returns\n"
    "       xfrcont-archive [-p DRIVE] [-d DRIVE] [-a ARCHIVE] [--json] dump NUMBER [TABLE ...]\n"
    "       xfrcont-archive [-p DRIVE] [-d DRIVE] [-a ARCHIVE] force-data NUMBER SECTION on|off|show\n"
    "       xfrcont-archive [-p DRIVE] [-d DRIVE] [-a ARCHIVE] [--json] verify\n"
    "       xfrcont-archive [-p DRIVE] [-d DRIVE] [--json] runs\n"
    "       xfrcont-archive [-p DRIVE] [-d DRIVE] [-a ARCHIVE] [-u USER] undo RUN [--preview]\n"
    "       xfrcont-archive [-p DRIVE] [-d DRIVE] copy --to-server HOST[:PORT] --user USER --password-file FILE\n"
    "       xfrcont-archive [-d DRIVE] [-u USER] page RUN\n"
    "  archives  one row per archive of the database: number, returns, settings record of table 070 (X),\n"
    "            newest stamp of its returns' control records (the last change a run made)\n"
    "  runs      one row per run of the program on the archive: number, start, end (empty: the run\n"
    "            did not reach it), workstation, user, records read, transferred and not\n"
    "            transferred, exit status, input folder, command line, the run's report and change list\n"
    "            kept in LOG\\STORICO\n"
    "  undo      puts back what run RUN changed and nobody changed since, return by return; each change\n"
    "            left as it is is listed with the value the run left and the one there now; --preview\n"
    "            shows the same and changes nothing. Each return is locked as a transfer locks it, as\n"
    "            user USER of user management (1); one another user holds is left and listed. Exit\n"
    "            status 4 when changes were left, 5 when returns were left\n"
    "  returns   one row per return: number, taxpayer, kind, IRAP kind, closed\n"
    "  dump      the non-empty fields of a return's records: table.field, position, name, value\n"
    "  force-data  the \"Forza dati\" ticks of a return's section (SECTION: its name in the report, such as\n"
    "            \"RF/Dati x ISA\" or \"Quadro IQ\", or the number of a table with a tick, such as 72): show\n"
    "            them, or tick them (on) or clear them (off) under the return's lock, as a transfer takes it;\n"
    "            a transfer then keeps the values changed by hand in a ticked table\n"
    "  verify    checks the archive without writing anything: the engine's own check, every record's\n"
    "            keys, records without their return, returns without their control record, the mark\n"
    "            files, staged mark files not yet in place; one line per finding and a summary, exit\n"
    "            status 4 when anything was found\n"
    "  copy      every record of the SQLite archive, with its position and named columns, into the\n"
    "            office's database on a PostgreSQL server that holds no records yet; the archive is\n"
    "            read from its file whatever the server settings say\n"
    "  page      the page of run RUN made again from its kept report and change list (LOG\\STORICO\\\n"
    "            RUN-IMPOR<user>.TXT and .CSV), written beside them as .html; prints its path\n"
    "  -u        the user number: whose kept files page reads, the user undo works as (1)\n"
    "  -p        program drive (C), -d data drive (D), -a archive number of 3 digits (001), which must\n"
    "            name an archive of the database; the tool only reads, but for force-data on|off and undo,\n"
    "            which write the ticks and the undone records and nothing else\n"
    "  --json    one JSON document on standard output instead of tab-separated rows\n";

// Accepts ASCII digits only, so a sign, a blank or an empty text fails. Callers add a limit on the
// length, and the two together let the later std::stoi, std::stol and std::stoll calls neither
// throw nor overflow: 3 digits reach 999, which fits int16_t.
bool IsDigits(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Takes a bare letter and stores it with a colon: "c" becomes "C:", while "c:" is refused for its
// length. On failure the drive keeps its former value.
bool DriveOption(const std::string& value, std::string* drive) {
  // The character functions are undefined for negative values, which a char above 127 can have;
  // hence the casts to unsigned char.
  if (value.size() != 1 || !std::isalpha(static_cast<unsigned char>(value[0]))) return false;
  *drive = std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(value[0])))) + ":";
  return true;
}

// force-data NUMBER SECTION on|off|show.
bool ParseForceData(Options* options, std::string* problem) {
  const std::vector<std::string>& operands = options->operands;
  // Four digits is the width to which the return number is padded later, so a longer one could not
  // match a key.
  if (operands.size() != 3 || !IsDigits(operands[0]) || operands[0].size() > 4 ||
      (operands[2] != "on" && operands[2] != "off" && operands[2] != "show")) {
    *problem = "force-data needs a return number of up to 4 digits, a section and on, off or show";
    return false;
  }
  if (options->json) {
    *problem = "force-data prints rows, not --json";
    return false;
  }
  // The section is resolved during parsing, so an unknown one ends as a usage error before the
  // installation is looked at. An empty list is the sign of failure, and TicksNamed is given
  // problem to say why.
  options->ticks = TicksNamed(operands[1], problem);
  // The check above let only three words through, so whatever is neither on nor off is show.
  options->action = operands[2] == "on"    ? ForceDataAction::kOn
                    : operands[2] == "off" ? ForceDataAction::kOff
                                           : ForceDataAction::kShow;
  return !options->ticks.empty();
}

// Works in two stages: the loop sorts the arguments into options, command and operands, then the
// rules of the command found are checked. The second stage has to wait for the end of the loop
// because options may follow the command, as in "undo 12 --preview". A repeated option keeps its
// last value. After false, options may be partly filled and must not be used.
bool ParseOptions(const std::vector<std::string>& args, Options* options, std::string* problem) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "-u") {
      if (i + 1 == args.size() || !IsDigits(args[i + 1]) || args[i + 1].size() > 3) {
        *problem = "option -u needs a user number of up to 3 digits";
        return false;
      }
      // Three digits at most, so the value stays within int16_t. The increment steps over the
      // value, which would otherwise be read as a command or operand.
      options->user_number = static_cast<int16_t>(std::stoi(args[++i]));
    } else if (arg == "-p" || arg == "-d" || arg == "-a") {
      // The next argument is the value whatever it looks like: "-p --json" is refused because
      // "--json" is not a drive letter, and not because a value is lacking.
      if (i + 1 == args.size()) {
        *problem = "option " + arg + " needs a value";
        return false;
      }
      const std::string& value = args[++i];
      // DriveOption stores a drive itself, whereas the archive number is only tested here and
      // stored on the next line once it is known to be good.
      bool ok = arg == "-p"   ? DriveOption(value, &options->program_drive)
                : arg == "-d" ? DriveOption(value, &options->data_drive)
                              : (IsDigits(value) && value.size() == 3);
      if (arg == "-a" && ok) options->archive = value;
      if (!ok) {
        *problem = "option " + arg + ": \"" + value + "\" is not " +
                   (arg == "-a" ? "an archive number of 3 digits" : "a drive letter");
        return false;
      }
    } else if (arg == "--to-server" || arg == "--user" || arg == "--password-file") {
      if (i + 1 == args.size()) {
        *problem = "option " + arg + " needs a value";
        return false;
      }
      (arg == "--to-server" ? options->to_server
       : arg == "--user"    ? options->user
                            : options->password_file) = args[++i];
    } else if (arg == "--json") {
      options->json = true;
    } else if (arg == "--preview") {
      options->preview = true;
    } else if (!arg.empty() && arg[0] == '-') {
      *problem = "unknown option " + arg;
      return false;
    } else if (options->command.empty()) {
      options->command = arg;
    } else {
      options->operands.push_back(arg);
    }
  }
  // Decided before the other commands, because the rule that follows refuses the three server
  // options to whatever command is left.
  if (options->command == "copy") {
    if (options->to_server.empty() || options->user.empty() || options->password_file.empty() ||
        !options->operands.empty()) {
      *problem = "copy needs --to-server HOST[:PORT], --user USER and --password-file FILE, and no operands";
      return false;
    }
    return true;
  }
  if (!options->to_server.empty() || !options->user.empty() || !options->password_file.empty()) {
    *problem = "--to-server, --user and --password-file belong to copy";
    return false;
  }
  if (options->preview && options->command != "undo") {
    *problem = "--preview belongs to undo";
    return false;
  }
  // Compares with the default and not with whether the option was given, so an explicit "-u 1" is
  // not refused here.
  if (options->user_number != 1 && options->command != "undo" && options->command != "page") {
    *problem = "-u belongs to undo and page";
    return false;
  }
  if (options->command == "undo") {
    // Nine digits stay far below the limit of the 64-bit run number that Undo converts this to.
    if (options->operands.size() != 1 || !IsDigits(options->operands[0]) || options->operands[0].size() > 9) {
      *problem = "undo needs one run number";
      return false;
    }
    return true;
  }
  if (options->command == "force-data") return ParseForceData(options, problem);
  if (options->command == "page") {
    // Up to 18 digits fit a signed 64-bit integer, whose largest value has 19. The number is
    // passed on as text.
    if (options->operands.size() != 1 || !IsDigits(options->operands[0]) || options->operands[0].size() > 18) {
      *problem = "page needs one run number";
      return false;
    }
    return true;
  }
  // The commands with rules of their own have returned above, so this list holds just the
  // remaining ones. A new command must be added here or be given its own branch before this point.
  if (options->command != "returns" && options->command != "dump" && options->command != "archives" &&
      options->command != "verify" && options->command != "runs") {
    *problem = options->command.empty() ? "no command" : "unknown command \"" + options->command + "\"";
    return false;
  }
  if ((options->command == "returns" || options->command == "archives" || options->command == "verify" ||
       options->command == "runs") &&
      !options->operands.empty()) {
    *problem = options->command + " takes no operands";
    return false;
  }
  if (options->command == "dump") {
    if (options->operands.empty() || !IsDigits(options->operands[0]) || options->operands[0].size() > 4) {
      *problem = "dump needs a return number of up to 4 digits";
      return false;
    }
    // Operand 0 is the return, so the tables start at 1. Only the form is checked here; whether a
    // table belongs to a return needs the definitions and is decided in Dump.
    for (size_t i = 1; i < options->operands.size(); ++i) {
      if (!IsDigits(options->operands[i]) || options->operands[i].size() > 3) {
        *problem = "\"" + options->operands[i] + "\" is not a table number";
        return false;
      }
    }
  }
  return true;
}

// One non-empty field of a record as the dump shows it.
struct DumpField {
  // Field is the number counted from 1 within the table, position comes from the field's
  // descriptor; the two usually differ. The name stays empty when the descriptions have no entry
  // for the field.
  int16_t table = 0;
  int field = 0;
  int position = 0;
  std::string name;
  std::string value;
};

// Fields may be empty. Such a record still appears as an object in JSON, while the tab-separated
// dump has no row for it.
struct DumpRecord {
  int16_t table = 0;
  std::vector<DumpField> fields;
};

// Serves one command per object. It keeps references to the environment, the options and both
// streams, so these must outlive it. Helpers that return false leave the reason in error_, from
// which their callers make the refusal.
class Inspector {
 public:
  Inspector(Environment& env, const Options& options, std::ostream& out, std::ostream& err)
      : env_(env), options_(options), out_(out), err_(err) {
    // Archive errors become the tool's own error text, not message boxes.
    flags_.SuppressArchiveErrors = true;
  }

  // Sets up the installation and dispatches the command. Every failure of the setup returns
  // through Refuse before a command has printed anything.
  int Run() {
    std::string root = RegistryText(ReadRegistry(env_, kLocalMachine, kRootPathKey, options_.data_drive));
    if (root.empty()) return Refuse("no installation on drive " + options_.data_drive);
    // BuildPaths works on this same settings object together with the root, so the drives and the
    // archive number are put in first.
    settings_.ProgramDrive = options_.program_drive;
    settings_.DataDrive = options_.data_drive;
    settings_.ArchiveNumber = options_.archive;
    BuildPaths(root, &settings_);

    // Turns a fatal end of the program into an exception, so that the loading below can be
    // answered with a refusal and an exit status. The status handed to the hook is dropped.
    env_.SetTerminate([](int) { throw Ended(); });
    definitions_ = std::make_unique<records::TableDefinitions>(env_);
    try {
      // The areas cover the input tables too: their set is loaded when the installation has it, as the
      // program loads it, so that no area lacks its definition.
      std::vector<std::string> sets = {"740"};
      if (FileExists(env_, settings_.ProgramDrive + settings_.BasePath + "\\FIL_" + kApplicationCode + ".XML")) {
        sets.push_back(kApplicationCode);
      }
      const std::string& drive = settings_.ProgramDrive;
      // The flag short-circuits: after the first set that fails, no further load is tried. The
      // field vectors of all sets come before the table definitions of any set.
      bool loaded = true;
      for (const std::string& set : sets) loaded = loaded && definitions_->LoadFieldVectors(set, drive, settings_).ok();
      for (const std::string& set : sets) {
        loaded = loaded && definitions_->LoadTableDefinitions(set, drive, settings_).ok();
      }
      if (!loaded) {
        return Refuse("the table definitions of " + settings_.ProgramDrive + settings_.BasePath + " cannot be read");
      }
    } catch (const Ended&) {
      return Refuse("the table definitions of " + settings_.ProgramDrive + settings_.BasePath + " cannot be read");
    }
    // The areas are laid out from the definitions, so they can be created only after both loads
    // have succeeded.
    areas_ = std::make_unique<records::TableAreas>(env_, *definitions_);
    areas_->CreateAreas();
    // Works on the very areas_ and locks_ of this object: a record loaded into an area here is the
    // one the record operations see, and force-data is handed the same locks.
    ops_ = std::make_unique<archive::RecordOperations>(env_, settings_, flags_, *areas_, locks_);
    ops_->SetArchiveNumber(options_.archive);
    ops_->SetProgramPathPrefix(settings_.ProgramDrive);
    // The hooks are set before the component is created further down. With these two off, asking
    // for an archive that is not there does not lay down a new database or its folders.
    ops_->hooks().create_database = false;
    ops_->hooks().make_folders = false;
    ops_->hooks().for_writing = options_.Writes();  // an archive that cannot take the write is not opened
    const ServerConfig config = InstallationServerSettings();
    // Empty when the settings name no server. Verify chooses its backend by the same value.
    std::optional<ArchiveServer> server = ArchiveServerOf(config, kTaxYear);
    // A copy reads the archive's file; the other commands read the archive where the settings put it.
    if (server && options_.command != "copy") {
      // Login and database name belong together; leaving both unset keeps a copy on the archive's
      // file.
      ops_->hooks().server = server->login;
      ops_->hooks().server_database = server->database;
    }

    // Has to stay ahead of CreateArchiveComponent, since Verify opens the archive through its own
    // backend and must find it as it was.
    if (options_.command == "verify") return Verify(server);
    std::string database = ops_->ArchiveShownName();
    // A length of zero or less stands for no database. An archive on a server has no file to
    // measure, so it is tested only by the opening that follows.
    if (!ops_->OnServer() && FileLength(env_, database) <= 0) return Refuse("no archive database " + database);
    ops_->CreateArchiveComponent();
    if (!ops_->component()->initialized()) {
      return Refuse("the archive " + database + " cannot be read: " + ops_->component()->TextERRORSQL());
    }
    // Supplies the names that Fields looks up for the dump.
    ops_->LoadFieldDescriptions(settings_.BasePath + "\\TABTRAK.XML", "TABTRAK");
    // Archives and runs look at the whole database, so they need no valid archive number. For the
    // rest, ArchiveNamed comes first; when it returns false it has already printed the reason, and
    // only the status is left to give.
    int status = options_.command == "archives" ? Archives()
                 : options_.command == "runs"   ? Runs()
                 : ArchiveNamed()               ? Commands(config)
                                                : kExitRefused;
    // Commands hand back a status instead of ending the program, so the files are closed and the
    // component is disposed of after a refused command too.
    ops_->CloseAllFiles();
    ops_->DisposeComponent();
    return status;
  }

 private:
  // The installation's server settings (D:\STUDIO\ServerConfig.ini); the defaults when there are none.
  ServerConfig InstallationServerSettings() {
    // A path that cannot be mapped to the host gives an empty name, and a file that yields no
    // settings is replaced by a default ServerConfig, so the caller always gets a usable value.
    const std::string file = ServerConfigFile(settings_.DataDrive + "\\" + settings_.RootFolder);
    return ReadServerConfig(env_.HostPathOrEmpty(file)).value_or(ServerConfig{});
  }

  // The server of --to-server, with the office's database named by the installation's office code.
  bool CopyTarget(const ServerConfig& config, ArchiveServer* target) {
    // Starts from the installation's settings and replaces the kind of server, machine, user and
    // password. The other settings, among them what names the database, stay those of the office.
    ServerConfig server = config;
    server.TipoSql = kPostgreSql;
    std::string host = options_.to_server;
    // The port travels inside the machine name: "db1:5433" becomes "db1;PORT=5433", and a text
    // without a colon is taken as the host alone.
    size_t colon = host.rfind(':');
    server.MachineName = colon == std::string::npos ? host : host.substr(0, colon) + ";PORT=" + host.substr(colon + 1);
    server.SqlUser = options_.user;
    std::string text;
    if (!platform::ReadWholeFile(options_.password_file, &text).ok()) {
      error_ = options_.password_file + " cannot be read";
      return false;
    }
    // Ends at the first CR or LF, so line ends of either style are cut off; without one the whole
    // text is the password. Blanks are kept as part of it.
    server.SqlPwd = text.substr(0, text.find_first_of("\r\n"));
    *target = *ArchiveServerOf(server, kTaxYear);
    // Tests the login that ArchiveServerOf made, not the text of the option, so what is checked is
    // what the connection will use.
    if (target->login.port <= 0 || target->login.port > 65535 || target->login.host.empty()) {
      error_ = "--to-server " + options_.to_server + " is not HOST or HOST:PORT";
      return false;
    }
    return true;
  }

  // The archive's files as the installation describes them, without temporary files and the files that
  // live in a sibling procedure's database.
  std::vector<archive_db::FileSpec> CopiedFiles() {
    std::vector<archive_db::FileSpec> files;
    // File numbers count from 1 up to and including FileCount; a number with a blank name is
    // passed over.
    for (int f = 1; f <= definitions_->FileCount(); ++f) {
      if (TrimBlanks(definitions_->FileName(f)).empty()) continue;
      const archive_db::FileSpec* file_spec = ops_->Describe(static_cast<int16_t>(f));
      if (!file_spec || file_spec->scope == archive_db::FileScope::kTemporary || !file_spec->database.empty()) continue;
      // The description is copied into the list, so the result does not depend on what later calls
      // of Describe do with theirs.
      files.push_back(*file_spec);
    }
    return files;
  }

  // Every record of every file, at its position, in one transaction: the server archive is whole or empty.
  int CopyToServer(const ServerConfig& config) {
    // Runs in three passes over the same list: lay out each file and make sure it is empty, insert
    // the rows in one transaction, then compare the counts. Checking all files before the first
    // insert means a target already in use is refused without a row written to it.
    ArchiveServer target;
    if (!CopyTarget(config, &target)) return Refuse(error_);
    std::unique_ptr<archive_db::ArchiveBackend> server = archive_db::NewPostgresBackend(target.login);
    const std::string shown =
        "database " + target.database + " (" + target.login.schema + ") on " + target.login.Shown();
    if (server->Open(target.database, true) != archive_db::BackendCode::kOk) {
      // Backend messages are UTF-8, while Refuse expects code page 1252 and converts the whole
      // text back. Without the conversion here, accented letters would be encoded twice.
      return Refuse(shown + ": " + platform::Utf8ToCp1252(server->LastError()));
    }
    archive_db::ArchiveBackend& source = ops_->component()->backend();
    const std::vector<archive_db::FileSpec> files = CopiedFiles();
    for (const archive_db::FileSpec& file_spec : files) {
      // Gives EnsureFile a way to work out the named columns of a stored record. It refers to the
      // element of the constant list, which does not move while the copy runs.
      auto filler = [&file_spec](int16_t table, const std::string& record) {
        return archive_db::ColumnValues(file_spec, table, record);
      };
      // The file is created on the source side as well, so one that the archive has not used yet
      // reads as empty in the later queries instead of failing them.
      if (ops_->CreateFile(file_spec.number) != 0 ||
          server->EnsureFile(file_spec, filler) != archive_db::BackendCode::kOk) {
        // Either side may have failed, so the message carries the error texts of both.
        return Refuse(shown + ": file " + std::to_string(file_spec.number) + ": " +
                      platform::Utf8ToCp1252(server->LastError()) + ops_->component()->TextERRORSQL());
      }
      if (Count(*server, file_spec) != 0) {
        return Refuse(shown + " already holds records (file " + std::to_string(file_spec.number) +
                      "): an archive is copied only into an empty one");
      }
    }
    // Begins after the tables have been laid out, so the transaction holds just the inserted rows.
    if (server->Begin() != archive_db::BackendCode::kOk) return Refuse(shown + ": " + server->LastError());
    int64_t copied = 0;
    for (const archive_db::FileSpec& file_spec : files) {
      // An empty text means success. The count runs on across the files, because the final line
      // gives one total.
      std::string problem = CopyFile(source, *server, file_spec, &copied);
      if (!problem.empty()) {
        (void)server->Rollback();
        return Refuse(shown + ": file " + std::to_string(file_spec.number) + ": " + problem);
      }
    }
    if (server->Commit() != archive_db::BackendCode::kOk) return Refuse(shown + ": " + server->LastError());
    for (const archive_db::FileSpec& file_spec : files) {
      // Compares numbers of rows, not their contents. It comes after the commit, so a difference
      // is reported but what was written stays on the server.
      if (Count(*server, file_spec) != Count(source, file_spec)) {
        return Refuse(shown + ": file " + std::to_string(file_spec.number) + " does not hold what was copied");
      }
    }
    out_ << "copied " << copied << " records of " << files.size() << " files into " << platform::Cp1252ToUtf8(shown)
         << "\n";
    return kExitDone;
  }

  // Counts the rows of all archives in the file. A failed query gives -1, which cannot be mistaken
  // for an empty table.
  int64_t Count(archive_db::ArchiveBackend& backend, const archive_db::FileSpec& file_spec) {
    archive_db::RecordSet rows;
    if (backend.Query(
            {"SELECT count(*) AS n FROM " + backend.QuoteIdentifier(archive_db::FileTableName(file_spec.number)), {}},
            &rows) != archive_db::BackendCode::kOk) {
      return -1;
    }
    rows.MoveFirst();
    return static_cast<int64_t>(archive_db::SqlNumber(rows.Field("n")));
  }

  // One file's rows with their positions; the server's numbering then goes on after the highest.
  std::string CopyFile(archive_db::ArchiveBackend& source, archive_db::ArchiveBackend& server,
                       const archive_db::FileSpec& file_spec, int64_t* copied) {
    archive_db::RecordSet rows;
    const std::string table = archive_db::FileTableName(file_spec.number);
    // Rows are read in ascending position and inserted in that same order.
    if (source.Query({"SELECT * FROM " + source.QuoteIdentifier(table) + " ORDER BY Sys_Identity", {}}, &rows) !=
        archive_db::BackendCode::kOk) {
      return platform::Utf8ToCp1252(source.LastError());
    }
    const std::vector<archive_db::FileColumn> columns = archive_db::FileColumns(file_spec);
    for (rows.MoveFirst(); !rows.Eof(); rows.MoveNext()) {
      // Each row goes over with its table and archive number. There is no filter by archive, so a
      // copy takes every archive the file holds.
      archive_db::RowData row;
      row.table = static_cast<int16_t>(archive_db::SqlNumber(rows.Field("Sys_Tab")));
      row.archive = archive_db::SqlText(rows.Field("Sys_NumArc"));
      row.record = archive_db::SqlText(rows.Field("Sys_Record"));
      // Key columns are numbered from 1 and the vector from 0: a file with three keys reads
      // Sys_Key1 to Sys_Key3.
      for (size_t k = 0; k < file_spec.keys.size(); ++k) {
        row.keys.push_back(archive_db::SqlText(rows.Field("Sys_Key" + std::to_string(k + 1))));
      }
      // The values must follow the order of FileColumns, since the row carries them without their
      // names.
      for (const archive_db::FileColumn& column : columns) row.columns.push_back(rows.Field(column.name));
      const int64_t id = static_cast<int64_t>(archive_db::SqlNumber(rows.Field("Sys_Identity")));
      // Inserts under the position read from the source instead of letting the server number the
      // row, so records keep their positions in the copy.
      if (server.InsertAt(file_spec, id, row) != archive_db::BackendCode::kOk) {
        return platform::Utf8ToCp1252(server.LastError());
      }
      ++*copied;
    }
    return "";
  }

  // The checks of archive_verify on the archive opened for reading only: the tool's component would lay
  // missing tables out.
  int Verify(const std::optional<ArchiveServer>& server) {
    const std::string shown = ops_->ArchiveShownName();
    std::unique_ptr<archive_db::ArchiveBackend> backend =
        server ? archive_db::NewPostgresBackend(server->login) : archive_db::NewSqliteBackend();
    // On a server this is the database's name, otherwise the host path of the file. An empty path
    // is refused without an attempt to open it, which is why the message below then has no backend
    // error to add.
    const std::string name = server ? server->database : env_.HostPathOrEmpty(ops_->DatabaseFile());
    if (name.empty() || backend->OpenForReading(name) != archive_db::BackendCode::kOk) {
      return Refuse("the archive " + shown + " cannot be read" +
                    (name.empty() ? std::string() : ": " + platform::Utf8ToCp1252(backend->LastError())));
    }
    // Passed on in two forms, as a host path and as the installation writes it.
    const std::string mark_folder = settings_.ArchiveFolder(settings_.DataDrive, options_.archive);
    VerifyTarget target{*backend, *definitions_, options_.archive, env_.HostPathOrEmpty(mark_folder), mark_folder,
                        [this](const std::string& path) { return env_.HostPathOrEmpty(path); }};
    const VerifyReport report = VerifyArchive(target);
    backend->Close();
    // Verify does not pass through ArchiveNamed, so this is its own test for a wrong number.
    // Without it, an archive that does not exist would be reported as one without findings.
    if (report.archive_records == 0) {
      return Refuse("archive " + options_.archive + " does not exist in " + shown + " (no record under its number)");
    }
    PrintVerifyReport(report, options_.json, out_);
    return report.findings.empty() ? kExitDone : kExitFindings;
  }

  // Returns the status so that callers can print and leave in one statement. The text is expected
  // in code page 1252 and is written as UTF-8.
  int Refuse(const std::string& text) {
    err_ << "xfrcont-archive: " << platform::Cp1252ToUtf8(text) << "\n";
    return kExitRefused;
  }

  // The records of table t whose key 1 begins with the prefix, in key order; false when the query failed.
  bool Records(int16_t t, const std::string& prefix, std::vector<std::string>* records) {
    // Maps the table to the number of the file that holds it; description and creation go by the
    // file, the query by the table.
    int16_t f = definitions_->NRTABIDX(t);
    const archive_db::FileSpec* file_spec = ops_->Describe(f);
    if (!file_spec) {
      error_ = "file " + std::to_string(f) + " cannot be described";
      return false;
    }
    // The file must exist in the database before its view can be asked.
    ops_->CreateFile(f);
    // The prefix is compared here: SQL of blobs differs between the engines.
    archive_db::SqlQuery query{"SELECT Sys_Key1, Sys_Record FROM " + ops_->component()->GetTabCompleteName(t), {}};
    // Files of this scope hold the rows of several archives side by side, so they are narrowed to
    // the chosen one. Files of another scope are read whole.
    if (file_spec->scope == archive_db::FileScope::kArchive) {
      query.text += " WHERE Sys_NumArc = ?";
      query.params.push_back(options_.archive);
    }
    // The position settles the order of records with equal keys, so repeated listings agree.
    query.text += " ORDER BY Sys_Key1, Sys_Identity";
    std::unique_ptr<archive_db::RecordSet> rows = ops_->QueryRecordset(t, query, false);
    if (!rows) {
      error_ = ops_->component()->SQLHelper_LastError();
      return false;
    }
    for (rows->MoveFirst(); !rows->Eof(); rows->MoveNext()) {
      // Prefix "0012" keeps the key "00120001" and passes over "0013"; a key shorter than the
      // prefix fails as well, and an empty prefix keeps every row.
      if (archive_db::SqlText(rows->Field("Sys_Key1")).compare(0, prefix.size(), prefix) != 0) continue;
      // Records are appended and the vector is not cleared, so callers pass an empty one.
      records->push_back(archive_db::SqlText(rows->Field("Sys_Record")));
    }
    return true;
  }

  int Commands(const ServerConfig& config) {
    if (options_.command == "force-data") {
      ForceDataContext context{env_, settings_, flags_, *ops_, locks_, out_, err_};
      // Return numbers have four digits in the keys, so "12" is padded to "0012". ParseForceData
      // has already limited the text to digits that std::stol can take.
      return RunForceData(context, ZeroPad(std::stol(options_.operands[0]), 4), options_.ticks, options_.action);
    }
    // The copy is the last arm and takes any command not named before it, so a new command needs
    // an arm of its own here.
    return options_.command == "returns" ? Returns()
           : options_.command == "dump"  ? Dump()
           : options_.command == "undo"  ? Undo()
                                         : CopyToServer(config);
  }

  // A number that names no archive is refused: its empty listing would read as an archive without returns.
  bool ArchiveNamed() {
    // A copy takes the whole database, whatever -a says, so there is no single archive to look
    // for.
    if (options_.command == "copy") return true;
    std::string error;
    if (archive::ArchiveExists(*ops_, options_.archive, &error)) return true;
    // The error text tells the two failures apart: filled when the reading failed, empty when the
    // archive is simply not there.
    if (!error.empty()) {
      Refuse("the archive cannot be read: " + error);
      return false;
    }
    std::vector<archive::ArchiveSummary> archives;
    // When the list cannot be had, its error takes the place of the numbers, so the refusal is
    // still printed.
    const std::string there =
        archive::ListArchives(*ops_, false, &archives, &error) ? archive::ArchiveNumbersText(archives) : error;
    Refuse("archive " + options_.archive + " does not exist in " + ops_->ArchiveShownName() +
           " (no settings record of table 070, no return); the archives there: " + there);
    return false;
  }

  int Archives() {
    std::vector<archive::ArchiveSummary> archives;
    std::string error;
    if (!archive::ListArchives(*ops_, true, &archives, &error)) return Refuse("the archive cannot be read: " + error);
    if (options_.json) {
      out_ << "[";
      for (size_t i = 0; i < archives.size(); ++i) {
        const archive::ArchiveSummary& a = archives[i];
        out_ << (i == 0 ? "\n" : ",\n") << "  {\"number\": " << JsonString(a.number) << ", \"returns\": " << a.returns
             << ", \"settings\": " << (a.settings ? "true" : "false")
             << ", \"last_change\": " << JsonString(a.last_change) << "}";
      }
      // Each element writes its own separator in front, a line break for the first and a comma
      // with a line break after that. An empty list therefore closes as [] on one line.
      out_ << (archives.empty() ? "]\n" : "\n]\n");
      return kExitDone;
    }
    out_ << "number\treturns\tsettings\tlast_change\n";
    for (const archive::ArchiveSummary& a : archives) {
      out_ << Cell(a.number) << "\t" << a.returns << "\t" << (a.settings ? "X" : "") << "\t" << a.last_change << "\n";
    }
    return kExitDone;
  }

  int Runs() {
    std::vector<archive::RunRow> runs;
    archive::RunTable table(ops_->component()->backend());
    if (table.List(&runs) != archive_db::BackendCode::kOk) return Refuse("the run table cannot be read: " + table.error());
    CurrentUser user;
    user.SetDrive(options_.data_drive);
    // The folder is derived from the path of a work file, so that it is found by the same rules
    // that name the reports. User and number matter only for building that path.
    const std::string history = HistoryFolder(WorkFileName(settings_, user, 0, "IMPOR", ".TXT", true));
    // The folder is listed once and then filtered for each run, which spares a directory read per
    // row.
    const std::vector<std::string> names = platform::ListFolder(env_.HostPathOrEmpty(history));
    // Joins the paths of a run's kept files, quoted for JSON or as a plain cell. A run without
    // files gives an empty text, which becomes an empty array in JSON and an empty last cell in
    // the rows.
    auto history_of = [&](int64_t number, const char* separator, bool json) {
      std::string text;
      for (const std::string& name : HistoryFilesOf(names, number)) {
        text += (text.empty() ? "" : separator) + (json ? JsonString(history + "\\" + name) : Cell(history + "\\" + name));
      }
      return text;
    };
    if (options_.json) {
      out_ << "[";
      for (size_t i = 0; i < runs.size(); ++i) {
        const archive::RunRow& r = runs[i];
        out_ << (i == 0 ? "\n" : ",\n") << "  {\"number\": " << r.number << ", \"started\": " << JsonString(r.started)
             << ", \"ended\": " << JsonString(r.ended) << ", \"workstation\": " << JsonString(r.workstation)
             << ", \"user\": " << JsonString(r.user) << ", \"read\": " << r.read << ", \"transferred\": " << r.transferred
             << ", \"not_transferred\": " << r.not_transferred << ", \"exit_status\": ";
        // Without an end time the stored exit status says nothing about the run, so null is
        // written here and an empty cell in the rows.
        if (r.ended.empty()) {
          out_ << "null";
        } else {
          out_ << r.exit_status;
        }
        out_ << ", \"input_folder\": " << JsonString(r.input_folder)
             << ", \"command_line\": " << JsonString(r.command_line) << ", \"history\": ["
             << history_of(r.number, ", ", true) << "]}";
      }
      out_ << (runs.empty() ? "]\n" : "\n]\n");
      return kExitDone;
    }
    out_ << "number\tstarted\tended\tworkstation\tuser\tread\ttransferred\tnot_transferred\texit_status\t"
            "input_folder\tcommand_line\thistory\n";
    for (const archive::RunRow& r : runs) {
      out_ << r.number << "\t" << r.started << "\t" << r.ended << "\t" << Cell(r.workstation) << "\t" << Cell(r.user)
           << "\t" << r.read << "\t" << r.transferred << "\t" << r.not_transferred
           << "\t" << (r.ended.empty() ? std::string() : std::to_string(r.exit_status)) << "\t"
           << Cell(r.input_folder) << "\t" << Cell(r.command_line) << "\t" << history_of(r.number, " ", false) << "\n";
    }
    return kExitDone;
  }

  int Undo() {
    // Carries everything UndoRun needs from the installation, as values and callbacks. The
    // callbacks refer to this object and to the locals below, all of which live until UndoRun has
    // returned.
    UndoRequest request;
    request.run = std::stoll(options_.operands[0]);
    request.preview = options_.preview;
    request.keep_runs = env_.host().keep_runs;
    request.describe = [this](int16_t file) { return ops_->Describe(file); };
    request.to_host = [this](const std::string& path) { return env_.HostPathOrEmpty(path); };
    request.workstation = platform::HostName();
    // Rebuilt from the parsed options, so only the run and --preview appear in it: "undo 12
    // --preview".
    request.command_line = "undo " + options_.operands[0] + (options_.preview ? " --preview" : "");
    // The returns are locked as a transfer by user USER locks them.
    usermgmt::UserManagement users;
    const std::string users_folder = env_.HostPathOrEmpty(settings_.DataDrive + "\\" + settings_.RootFolder);
    // Evaluated from left to right: the user can be selected only after user management was
    // initialized from an existing folder. The first step that fails ends the command before any
    // return is locked.
    if (users_folder.empty() || !users.Initialize(users_folder, kUserManagementCallerCode) ||
        !users.SelectUser(options_.user_number)) {
      return Refuse("undo: user " + std::to_string(options_.user_number) +
                    " of user management cannot be used: " + users.LastError());
    }
    // Used only to form the lock names; the locks themselves are taken and released through users.
    // It must be attached to users before the first name is asked for.
    archive::UserManagementLocks names(env_, flags_, *areas_);
    names.Attach(&users, ReturnProgramKey());
    names.SetArchiveSource(ops_.get());
    areas_->SetCurrentTable(kRootTable);
    request.user = std::to_string(options_.user_number);
    // True means the return is held by this process. On false, holder names the user who has the
    // lock, or is empty when no lock name could be formed.
    request.hold_return = [&](int64_t number, std::string* holder) {
      const std::string name = names.LockName(ZeroPad(number, 4), 0, 0, "");
      if (!name.empty() && users.LockOperation(name, platform::ProcessId())) return true;
      *holder = name.empty() ? std::string() : users.GetLockUserName(name);
      return false;
    };
    // Builds the name from the same arguments as hold_return; a difference between the two would
    // leave the lock in place.
    request.release_return = [&](int64_t number) {
      (void)users.UnlockOperation(names.LockName(ZeroPad(number, 4), 0, 0, ""));
    };
    const UndoOutcome outcome = UndoRun(*ops_->component(), request);
    // A refused undo prints no summary. Changes or returns that were left are no refusal: they are
    // listed below and show in the exit status.
    if (!outcome.refused.empty()) return Refuse("undo of run " + options_.operands[0] + ": " + outcome.refused);
    const char* heading = options_.preview ? "preview of the undo of run " : "undo of run ";
    out_ << heading << options_.operands[0] << (options_.preview ? " (as run " : " (run ") << outcome.undo_run
         << "): returns undone " << outcome.returns_undone << ", records put back " << outcome.records_put_back
         << ", mark files put back " << outcome.marks_put_back << ", changes left " << outcome.conflicts.size()
         << ", returns not undone " << outcome.returns_failed << "\n";
    for (const UndoConflict& c : outcome.conflicts) {
      // Table 0 stands for the mark files, so the row says marks instead of a table number.
      out_ << "left\treturn " << c.return_number << "\t" << (c.table == 0 ? std::string("marks") : "table " + std::to_string(c.table))
           << "\t" << Cell(c.where) << "\trun left: " << Cell(c.run_left) << "\tnow: " << Cell(c.now) << "\n";
    }
    for (const std::string& failure : outcome.failures) out_ << "not undone\t" << Cell(failure) << "\n";
    return UndoExitStatus(outcome);
  }

  int Returns() {
    std::vector<std::string> roots;
    // The empty prefix selects all root records, one for each return of the archive.
    if (!Records(kRootTable, "", &roots)) return Refuse("the archive cannot be read: " + error_);
    if (options_.json) {
      out_ << "[";
    } else {
      out_ << "number\ttaxpayer\tkind\tirap_kind\tclosed\n";
    }
    bool first = true;
    for (const std::string& record : roots) {
      // KeyFromRecord is not told a table, so the root table has to be the current one before the
      // keys are read. It is set again for each return because the loop also queries the control
      // table.
      areas_->SetCurrentTable(kRootTable);
      // Emptied first, so that no field of the previous return can show in this one.
      areas_->ClearArea(kRootTable);
      areas_->LoadRecord(kRootTable, record);
      std::string number = records::KeyFromRecord(*areas_, 1);
      std::string taxpayer = records::KeyFromRecord(*areas_, 2);
      long kind = static_cast<long>(areas_->GetFieldNumber(kRootTable, 17));
      long irap = static_cast<long>(areas_->GetFieldNumber(kRootTable, 18));
      std::vector<std::string> control;
      // The first control record decides. The length is tested before the character is read, and a
      // query that fails, a missing record or one that is too short all count as not closed.
      bool closed = Records(kControlTable, number, &control) && !control.empty() &&
                    control.front().size() > kClosedAt && control.front()[kClosedAt] == 'X';
      if (options_.json) {
        out_ << (first ? "\n" : ",\n") << "  {\"number\": " << JsonString(number)
             << ", \"taxpayer\": " << JsonString(taxpayer) << ", \"kind\": " << kind << ", \"irap_kind\": " << irap
             << ", \"closed\": " << (closed ? "true" : "false") << "}";
      } else {
        out_ << Cell(number) << "\t" << Cell(taxpayer) << "\t" << kind << "\t" << irap << "\t" << (closed ? "X" : "")
             << "\n";
      }
      first = false;
    }
    if (options_.json) out_ << (first ? "]\n" : "\n]\n");
    return kExitDone;
  }

  int Dump() {
    std::string number = ZeroPad(std::stol(options_.operands[0]), 4);
    std::vector<std::string> root;
    // The root record is looked up first, so an unknown number is refused instead of giving an
    // empty dump.
    if (!Records(kRootTable, number, &root)) return Refuse("the archive cannot be read: " + error_);
    if (root.empty()) return Refuse("archive " + options_.archive + " has no return " + number);
    std::vector<int16_t> tables;
    for (size_t i = 1; i < options_.operands.size(); ++i)
      tables.push_back(static_cast<int16_t>(std::stoi(options_.operands[i])));
    // Without operands the dump covers the area tables up to kLastArchiveTable that are mapped to
    // a file.
    if (tables.empty()) {
      for (int16_t t : records::kAreaTables) {
        if (t <= kLastArchiveTable && definitions_->NRTABIDX(t) != 0) tables.push_back(t);
      }
    }
    // Everything is collected before the first line is printed, so a table that is refused or
    // cannot be read leaves no partial output.
    std::vector<DumpRecord> records;
    for (int16_t t : tables) {
      // A table from the command line can be any number up to 999. Without an area, a definition
      // or a file, there is nothing its records could be read into or from.
      if (!areas_->HasArea(t) || definitions_->Tree(t) == nullptr || definitions_->Tree(t)->FILE == 0) {
        return Refuse("table " + std::to_string(t) + " is not a table of the return");
      }
      // Key 1 of every record of a return begins with the return's number (its parents' keys come first);
      // the table's view keeps the records of the table.
      std::vector<std::string> rows;
      if (!Records(t, number, &rows)) return Refuse("the archive cannot be read: " + error_);
      for (const std::string& record : rows) records.push_back({t, Fields(t, record)});
    }
    if (options_.json) {
      PrintJson(number, records);
      return kExitDone;
    }
    for (const DumpRecord& record : records) {
      for (const DumpField& f : record.fields) {
        // Table and field are padded to three digits each: field 11 of table 15 prints as 015.011.
        out_ << ZeroPad(f.table, 3) << "." << ZeroPad(f.field, 3) << "\t" << f.position << "\t" << Cell(f.name) << "\t"
             << Cell(f.value) << "\n";
      }
    }
    return kExitDone;
  }

  // Loads the record into the area of its table and reads it back field by field, so the area
  // holds this record afterwards.
  std::vector<DumpField> Fields(int16_t t, const std::string& record) {
    std::vector<DumpField> fields;
    areas_->LoadRecord(t, record);
    int count = definitions_->GetFieldCount(t);
    for (int p = 1; p <= count; ++p) {
      std::string value = areas_->GetFieldText(t, p);
      // Empty fields are dropped before their description is looked up.
      if (NullText(value)) continue;
      archive_db::rs255 texts;
      std::string name;
      if (ops_->ReadFieldDescription(texts, archive::FieldCode(t, p), "")) {
        // The field's own name is preferred, and the description stands in when the name is empty.
        name = texts.NomeCampo.empty() ? texts.Descr : texts.NomeCampo;
      }
      fields.push_back({t, p, definitions_->GetFieldDescriptor(t, p).Position, name, value});
    }
    return fields;
  }

  // {"return": "0001", "records": [{"table": 15, "fields": [{"field": 11, "position": 20, "name": ...,
  // "value": ...}, ...]}, ...]}: one object per record, also for a record without a non-empty field.
  void PrintJson(const std::string& number, const std::vector<DumpRecord>& records) {
    out_ << "{\"return\": " << JsonString(number) << ", \"records\": [";
    for (size_t r = 0; r < records.size(); ++r) {
      out_ << (r == 0 ? "\n" : ",\n") << "  {\"table\": " << records[r].table << ", \"fields\": [";
      const std::vector<DumpField>& fields = records[r].fields;
      for (size_t i = 0; i < fields.size(); ++i) {
        const DumpField& f = fields[i];
        out_ << (i == 0 ? "\n" : ",\n") << "    {\"field\": " << f.field << ", \"position\": " << f.position
             << ", \"name\": " << JsonString(f.name) << ", \"value\": " << JsonString(f.value) << "}";
      }
      // A record without fields closes its array on the same line; otherwise the bracket gets a
      // line of its own.
      out_ << (fields.empty() ? "]}" : "\n  ]}");
    }
    out_ << (records.empty() ? "]}\n" : "\n]}\n");
  }

  // Returns reads the closed mark from this table's record.
  static constexpr int16_t kControlTable = 88;
  // Halving gives index 19, counted from 0, so a record needs at least 20 characters to carry the
  // mark.
  static constexpr size_t kClosedAt = 38 / 2;  // position 38: the closed mark
  // Limits only the tables that a dump chooses by itself; one named on the command line is not
  // held to it.
  static constexpr int16_t kLastArchiveTable = 450;

  Environment& env_;
  const Options& options_;
  std::ostream& out_;
  std::ostream& err_;
  RunSettings settings_;
  RunFlags flags_;
  SwitchableLocks locks_;  // none taken but by force-data on|off
  // The three pointers are declared in the order of their dependence. Members are destroyed in
  // reverse, so the record operations go before the areas they use, and the areas before the
  // definitions.
  std::unique_ptr<records::TableDefinitions> definitions_;
  std::unique_ptr<records::TableAreas> areas_;
  std::unique_ptr<archive::RecordOperations> ops_;
  // Reason of the last false from CopyTarget or Records; of no meaning after a success.
  std::string error_;
};

}  // namespace

// Holds an exit status when the call is finished without an installation, by a standard option or
// by a usage error. An empty result means that the arguments are valid and the command still has
// to be run.
std::optional<int> AnswerWithoutInstallation(const std::vector<std::string>& args, std::ostream& out,
                                             std::ostream& err) {
  // Asked before the parse, so a standard option is answered even when the other arguments would
  // not pass.
  if (auto answered = AnswerStandardOptions(args, "xfrcont-archive", kUsage, out)) return answered;
  Options options;
  std::string problem;
  if (!ParseOptions(args, &options, &problem)) {
    err << "xfrcont-archive: " << problem << "\n" << kUsage;
    return kExitUsage;
  }
  return std::nullopt;
}

int RunArchiveTool(Environment& env, const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (auto answered = AnswerWithoutInstallation(args, out, err)) return *answered;
  Options options;
  std::string problem;
  // The result can be ignored because the same arguments were parsed with success just above; that
  // call keeps its options to itself, so they are read again here.
  ParseOptions(args, &options, &problem);
  // Works from kept files on the data drive, so it goes without the Inspector and its table
  // definitions. The user number is padded to three digits, 1 becoming "001".
  if (options.command == "page") {
    return WritePageOfEarlierRun(env, options.data_drive, ZeroPad(options.user_number, 3), options.operands[0], out, err);
  }
  // Options lives in this function, and so longer than the Inspector that refers to it.
  Inspector inspector(env, options, out, err);
  return inspector.Run();
}

}  // namespace xfr::archive_tool
