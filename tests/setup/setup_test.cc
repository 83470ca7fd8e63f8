// xfrcont-setup as an office runs it: the installation it lays out, opened with the program's own loaders,
// its refusal of an occupied folder, and a forced second run that keeps what the office's work produced.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "archive/db_connection/odbc_drivers.h"
#include "archive/db_connection/reference_lookup.h"
#include "archive/record_operations.h"
#include "archive/record_reads.h"
#include "components/archive_db/file_spec.h"
#include "components/user_mgmt/user_management.h"
#include "components/user_mgmt/user_store.h"
#include "environment/environment.h"
#include "environment/settings_files.h"
#include "platform/host_settings.h"
#include "records/table_areas.h"
#include "records/table_definitions.h"
#include "run/run_settings.h"
#include "run/user_management_start.h"
#include "support/fixed_users.h"
#include "support/temp_dir.h"
#include "support/test_environment.h"

namespace xfr {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// SetupWithPassword hands this to setup, and FilesHolding later searches the whole installation
// for it. It has to stay a text that no shipped or generated file would contain by chance.
constexpr const char* kPassword = "Segreta-Prova-42";
// Nine fields in the order of the usage text: program drive C, data drive D, input E:\EXPORT\,
// archive 1, then 1 1 0, user 1 and call mode 0. It must agree with the line setup prints, which
// the first test checks, or ProgramView would build settings for another run.
constexpr const char* kCommandLine = "C D E:\\EXPORT\\ 1 1 1 0 1 0";
// Host paths relative to the installation folder, for use with At(). Drive C: is the folder c and
// drive D: the folder d, both in lower case.
const std::string kProgram = "c/STUDIO/2022/740-2022";
const std::string kArchive = "d/STUDIO/2022/740-2022/ARCHIVI";

// What one setup run gave. The status is -1 when the shell did not exit normally, so it equals
// none of the statuses the tests expect.
struct Ran {
  int status = -1;
  std::string out, err;
};

// Stands in for the operation locks that RecordOperations needs at construction. It keeps no
// state: taking answers false and releasing answers true, whatever the arguments. The forced-run
// test still expects UpdateRecord to return 0 with it.
class NoLocks : public archive::OperationLocks {
 public:
  bool TakeOperationLock(const std::string&, int32_t, int32_t, const std::string&) override { return false; }
  bool ReleaseOperationLock(const std::string&, int32_t, int32_t, const std::string&) override { return true; }
};

// The program's view of an installation: the environment over its host settings, the settings of the
// printed command line, both definition sets and the record operations on archive 001.
struct ProgramView {
  // Builds the chain in order of need: host settings, environment, run settings, definitions,
  // areas, record operations. Failed loads are reported with EXPECT, because a constructor cannot
  // use the fatal ASSERT macros, so construction goes on after them.
  explicit ProgramView(const std::string& host_file) {
    platform::HostSettings host;
    Status loaded = platform::LoadHostSettings(host_file, &host);
    EXPECT_TRUE(loaded.ok()) << loaded.message();
    env = std::make_unique<Environment>(std::move(host));
    env->box().SetInteractive(false);
    // A request to terminate becomes an exception, so the test fails instead of the whole test
    // process ending. If it is thrown during this constructor, the destructor below does not run,
    // and just the members built so far are released.
    env->SetTerminate([](int status) { throw testing::FatalExit(status); });
    // The result is kept rather than checked here, so that the test can assert it with its own
    // message. Settings, user and flags are passed by address to be filled in.
    installed = BuildRunSettings(*env, kCommandLine, &settings, &user, &flags);
    definitions = std::make_unique<records::TableDefinitions>(*env);
    for (const char* set : {"740", "TCO"}) {
      EXPECT_TRUE(definitions->LoadFieldVectors(set, settings.ProgramDrive, settings).ok()) << set;
    }
    for (const char* set : {"740", "TCO"}) {
      EXPECT_TRUE(definitions->LoadTableDefinitions(set, settings.ProgramDrive, settings).ok()) << set;
    }
    areas = std::make_unique<records::TableAreas>(*env, *definitions);
    areas->CreateAreas();
    // Set after BuildRunSettings, which is given the same flags and could change them, and before
    // the record operations receive them.
    flags.SuppressArchiveErrors = true;
    ops = std::make_unique<archive::RecordOperations>(*env, settings, flags, *areas, locks);
    ops->SetArchiveNumber(settings.ArchiveNumber);
    ops->SetProgramPathPrefix(settings.ProgramDrive);
    ops->CreateArchiveComponent();
    EXPECT_TRUE(ops->LoadFieldDescriptions(settings.BasePath + "\\TABTRAK.XML", "TABTRAK"));
  }
  // Closes the record files before the component goes, while the areas, locks and environment
  // still exist. Tests that run setup again rely on this: ending the view's scope is what lets go
  // of the archive.
  ~ProgramView() {
    ops->CloseAllFiles();
    ops->DisposeComponent();
  }

  // The coded field of the archive's settings record (table 070); -1 when the archive has none.
  int Settings(int ip, int position) {
    // The area is emptied first, so that a value left by an earlier read cannot pass for one read
    // now. The position then tells whether a record was found, and -1 keeps a missing record apart
    // from a stored 0.
    areas->ClearArea(70);
    archive::LoadTableRecord(*ops, 70);
    if (!areas->HasPosition(70)) return -1;
    return areas->Buffer(70).CampoComboInteger(ip, position);
  }

  // The order of these fields matters. Members are destroyed from last to first, so ops goes
  // before the locks, areas, definitions, flags, settings and environment it was built on.
  std::unique_ptr<Environment> env;
  RunSettings settings;
  CurrentUser user;
  RunFlags flags;
  bool installed = false;
  std::unique_ptr<records::TableDefinitions> definitions;
  std::unique_ptr<records::TableAreas> areas;
  NoLocks locks;
  std::unique_ptr<archive::RecordOperations> ops;
};

// Gives each test its own temporary folder, with the installation in "office" below it. Password
// files and captured output lie beside that folder, so they neither make it occupied nor turn up
// in FilesHolding.
class SetupTest : public ::testing::Test {
 protected:
  // The fixture does not create this folder. Several tests depend on that, since they check
  // whether setup made it or left it absent.
  std::string Dir() const { return dir_ / "office"; }
  std::string At(const std::string& relative) const { return Dir() + "/" + relative; }

  // Runs setup through the shell and collects its status and both outputs. The options are pasted
  // in as they are, so they can hold several words, and the caller quotes the paths in them.
  // Standard input is empty, so the run cannot wait for an answer.
  Ran RunSetup(const std::string& options) {
    Ran ran;
    std::string command = std::string(XFRCONT_SETUP_BIN) + " '" + Dir() + "' " + options + " >'" +
                          (dir_ / "out.txt") + "' 2>'" + (dir_ / "err.txt") + "' </dev/null";
    int status = std::system(command.c_str());
    ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    ran.out = ReadFile(dir_ / "out.txt");
    ran.err = ReadFile(dir_ / "err.txt");
    return ran;
  }

  Ran SetupWithPassword(const std::string& more = "") {
    // The file ends in a newline that is not part of the password: the login with the bare
    // kPassword succeeds afterwards.
    WriteFile(dir_ / "password.txt", std::string(kPassword) + "\n");
    return RunSetup("--password-file '" + (dir_ / "password.txt") + "' --open-command true " + more);
  }

  // Every file below the installation whose bytes hold the text.
  std::vector<std::string> FilesHolding(const std::string& text) const {
    // Finds the text as plain bytes in file contents. An encoded or hashed form does not match,
    // and file names are not looked at. The folder must exist, or the iterator throws.
    std::vector<std::string> found;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(Dir())) {
      if (entry.is_regular_file() && ReadFile(entry.path().string()).find(text) != std::string::npos) {
        found.push_back(entry.path().string());
      }
    }
    return found;
  }

  // Uses a new UserManagement on each call, so an earlier login cannot influence the result. It is
  // also false when the user data cannot be opened, so a refusal means something only beside a
  // login that succeeds on the same folder.
  static bool Login(const std::string& users_folder, const std::string& name, const std::string& password) {
    usermgmt::UserManagement um;
    return um.Initialize(users_folder, kUserManagementCallerCode) && um.Login(name, password);
  }

  TempDir dir_;
};

// Checks one finished setup from several sides: files on disk, run settings, definitions, users,
// reference tables and the archive. ASSERT stands where later lines use the result, EXPECT where
// the remaining checks still make sense after a failure.
TEST_F(SetupTest, LaysOutEveryFileAndFolderTheProgramReads) {
  Ran ran = SetupWithPassword();
  ASSERT_EQ(ran.status, 0) << ran.err;
  EXPECT_NE(ran.out.find("export XFRCONT_HOST='" + At("host.ini") + "'"), std::string::npos) << ran.out;
  // The input field is quoted because the shell would otherwise consume its backslashes. The
  // newline in the searched text makes sure that nothing follows the ninth field.
  EXPECT_NE(ran.out.find(" C D 'E:\\EXPORT\\' 1 1 1 0 1 0\n"), std::string::npos) << ran.out;
  EXPECT_EQ(ran.out.find("password"), std::string::npos) << "a given password is never shown";

  for (const std::string& folder : std::vector<std::string>{"c", "d", "e/EXPORT", kProgram, kArchive + "/001", kArchive + "/LOG",
                                    kArchive + "/ELAB", kArchive + "/TMP", kArchive + "/CFG", "d/STUDIO/USERS"}) {
    EXPECT_TRUE(fs::is_directory(At(folder))) << folder;
  }
  std::vector<std::string> files = {"host.ini", "registry.ini", "odbc/odbcinst.ini", kArchive + "/FLAGCONV.TXT",
                                    kArchive + "/cbstudio.sqlite", "c/STUDIO/DrvUte.ini",
                                    "d/STUDIO/ServerConfig.ini", "d/STUDIO/DB/FNBD2004TAB.db",
                                    "d/STUDIO/USERS/users.db"};
  // Adds twelve names, six for each set. For 740 these are FIL_740.XML, IND_740.XML, TAB_740.XML,
  // CMB_740.XML, VET_740.TAB and ILI_740.TAB.
  for (const char* set : {"740", "TCO"}) {
    for (const char* kind : {"FIL_", "IND_", "TAB_", "CMB_"}) files.push_back(kProgram + "/" + kind + set + ".XML");
    for (const char* kind : {"VET_", "ILI_"}) files.push_back(kProgram + "/" + kind + set + ".TAB");
  }
  for (const std::string& file : files) EXPECT_TRUE(fs::is_regular_file(At(file))) << file;
  for (const std::string shipped : {"messages/MESSAGGI.XML", "fields/TABTRAK.XML"}) {
    // Takes the part after the slash, so messages/MESSAGGI.XML becomes MESSAGGI.XML: the shipped
    // subfolders are not repeated in the program folder. The copies must match byte for byte.
    std::string name = shipped.substr(shipped.find('/') + 1);
    EXPECT_EQ(ReadFile(At(kProgram + "/" + name)), ReadFile(std::string(XFRCONT_DATA_DIR) + "/" + shipped)) << name;
  }

  // The host settings and the run settings of the printed command line.
  ProgramView view(At("host.ini"));
  ASSERT_TRUE(view.installed) << "the registry names the root folder of drive D:";
  const platform::HostSettings& host = view.env->host();
  EXPECT_EQ(host.drives.drives().at('C'), At("c"));
  EXPECT_EQ(host.drives.drives().at('D'), At("d"));
  EXPECT_EQ(host.drives.drives().at('E'), At("e"));
  EXPECT_EQ(host.default_printer, "PDF");
  EXPECT_EQ(host.open_command, "true");
  EXPECT_EQ(host.registry_file, At("registry.ini"));
  EXPECT_EQ(host.message_log, At("messages.log"));
  EXPECT_EQ(view.settings.RootFolder, "STUDIO");
  // Drive and folder are joined again into a program path and translated through the host's drive
  // table. This shows that the input field of the printed line leads to a folder that exists.
  std::string input;
  ASSERT_TRUE(view.env->ToHost(view.settings.InputDrive + ":" + view.settings.InputFolder, &input).ok());
  EXPECT_TRUE(fs::is_directory(input));

  // Definitions and catalogue as the program loads them.
  EXPECT_EQ(view.definitions->NRTABLEN(88), 3211);
  EXPECT_EQ(view.definitions->NRTABLEN(801), 690);
  EXPECT_NE(view.env->catalogue().Find(755), nullptr) << "the catalogue of the program folder is loaded";

  // User management, by number (the printed line) through DrvUte.ini, and by login.
  EXPECT_EQ(UserDataPathForNumber(*view.env), "D:\\STUDIO");
  // The same folder as D:\STUDIO, written as a host path. User management takes this parent
  // folder, although users.db itself lies in USERS below it.
  std::string users = At("d/STUDIO");
  usermgmt::UserManagement um;
  ASSERT_TRUE(um.Initialize(users, kUserManagementCallerCode)) << um.LastError();
  ASSERT_TRUE(um.GetUserByNumber(1).has_value());
  EXPECT_TRUE(um.SelectUser(1));
  std::optional<usermgmt::ProgramEntry> program = um.GetUserPrograms(1, ReturnProgramKey());
  ASSERT_TRUE(program.has_value()) << "user 1 may run the program";
  EXPECT_EQ(program->name, kProgramName);
  EXPECT_EQ(program->Number, 2);
  EXPECT_EQ(program->YearSelector, 1);
  EXPECT_EQ(program->Drive, "C:");
  EXPECT_EQ(program->ArchiveDrive, "D:");
  EXPECT_EQ(program->CompletePath, view.settings.BasePath) << "marks lie beside the archive";
  std::optional<usermgmt::ProgramEntry> previous = um.GetProgramByNumber(2, 2);
  ASSERT_TRUE(previous.has_value());
  EXPECT_EQ(previous->ProgramKey(), std::string("740") + kFiscalYear);
  EXPECT_TRUE(um.GetUserByNumber(1)->IsEnabledCatalogue("740", "001"));
  for (int16_t procedure : {16, 26, 37}) EXPECT_TRUE(um.GetProgramByNumber(procedure, 0).has_value()) << procedure;
  EXPECT_TRUE(Login(users, "ADMIN", kPassword));
  // Shows that the login above succeeded because of the password and not because every password is
  // accepted.
  EXPECT_FALSE(Login(users, "ADMIN", "sbagliata"));
  // The text after << is evaluated just when the check fails. The list then has an entry, so
  // front() is not called on an empty one.
  EXPECT_TRUE(FilesHolding(kPassword).empty()) << FilesHolding(kPassword).front();

  // The reference tables through the front page's lookups, over the installation's ODBC registration.
  ASSERT_TRUE(UseInstallationOdbcDrivers(host.file));
  testing::FixedUsers link;
  // Copies two entries from the user data setup has just written into the fixed link, so that the
  // lookups below work with the installation's own drives and paths. The values are matched by
  // position, so their order must follow UserProgram.
  for (int procedure : {26, 37}) {
    usermgmt::ProgramEntry entry = *um.GetProgramByNumber(static_cast<int16_t>(procedure), 0);
    link.procedures[procedure] = UserProgram{entry.Key, entry.Year, entry.name, entry.Id,
                                             entry.Drive, entry.DatiDrive, entry.ArchiveDrive, entry.CompletePath,
                                             entry.FileName};
  }
  EXPECT_EQ(RegionDescription(*view.env, link, "01"), "Piemonte");
  EXPECT_EQ(ProvinceLookup(*view.env, link, "MI").description, "Lombardia");

  // The archive: one table per file of set 740, and the settings record for new returns.
  ASSERT_TRUE(view.ops->component()->initialized());
  EXPECT_EQ(view.ops->DatabaseFile(), "D:\\STUDIO\\2022\\740-2022\\ARCHIVI\\cbstudio.sqlite");
  // sqlite_master is SQLite's own list of tables. A result that is not at its end therefore means
  // the table for file 88 exists, even if it holds no rows.
  std::unique_ptr<archive_db::RecordSet> listed = view.ops->QueryRecordset(
      1, {"SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?", {archive_db::FileTableName(88)}}, false);
  ASSERT_TRUE(listed);
  EXPECT_FALSE(listed->Eof()) << "file 88 exists";
  EXPECT_EQ(view.Settings(16, 72), 1) << "converted: no conversion is asked";
  EXPECT_EQ(view.Settings(30, 6), 0) << "new returns get the default choices";
  EXPECT_EQ(view.Settings(34, 1104), 0);
  // rfind with start 0 and result 0 tests for a prefix. An empty path, which stands for no host
  // path, fails this check too.
  EXPECT_TRUE(view.env->HostPathOrEmpty(view.ops->FilePath(88)).rfind(At(kArchive + "/001/"), 0) == 0);
}

// Executes what setup printed, word for word, so a mistake in the quoting or in the exported path
// shows up here as it would for a user.
TEST_F(SetupTest, TheProgramStartsOnThePrintedLines) {
  ASSERT_EQ(SetupWithPassword().status, 0);
  std::string script = dir_ / "run.sh";
  std::string lines = ReadFile(dir_ / "out.txt");
  size_t at = lines.find("  export ");
  // Everything from the first indented export to the end of the output becomes the script.
  // Whatever setup prints after that point must therefore be valid shell. The assertion also
  // protects substr, which throws when given npos.
  ASSERT_NE(at, std::string::npos) << lines;
  std::string run = lines.substr(at);
  fs::create_directories(dir_ / "runtime");
  fs::create_directories(dir_ / "tmp");
  // The lock of a running instance is looked up through XDG_RUNTIME_DIR. A private folder keeps
  // another xfrcont of the same user from refusing this run, which would then end with 0 instead
  // of 6.
  WriteFile(script, "export XDG_RUNTIME_DIR='" + (dir_ / "runtime") + "' TMPDIR='" + (dir_ / "tmp") + "'\n" + run);
  int status = std::system(("bash '" + script + "' >/dev/null 2>'" + (dir_ / "run-err.txt") + "' </dev/null").c_str());
  ASSERT_TRUE(WIFEXITED(status));
  // A run that stops early may leave no log, so a missing file counts as empty text and the checks
  // below can still report it.
  std::string log = fs::exists(At("messages.log")) ? ReadFile(At("messages.log")) : "";
  // The export folder is still empty: the run gets as far as the export, and says it holds nothing.
  EXPECT_EQ(WEXITSTATUS(status), 6) << ReadFile(dir_ / "run-err.txt") << log;
  EXPECT_NE(log.find("La cartella dei file di input E:\\EXPORT\\ ("), std::string::npos) << log;
  // None of the refusals of the start: no installation, unknown program or user, unusable user data.
  for (const char* refusal : {"nessuna installazione", "95183", "95184", "95158"}) {
    EXPECT_EQ(log.find(refusal), std::string::npos) << refusal << "\n" << log;
  }

  // The archive helper reads the new archive without a warning: it has no returns yet.
  fs::remove(At("messages.log"));
  // The log was removed just before, so if it exists afterwards this command wrote it. Standard
  // error goes into the same file as the output, where a warning would break the exact comparison
  // with the heading line.
  std::string archive = "XFRCONT_HOST='" + At("host.ini") + "' " XFRCONT_ARCHIVE_BIN " returns >'" +
                        (dir_ / "returns.txt") + "' 2>&1 </dev/null";
  status = std::system(archive.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadFile(dir_ / "returns.txt");
  EXPECT_EQ(ReadFile(dir_ / "returns.txt"), "number\ttaxpayer\tkind\tirap_kind\tclosed\n");
  EXPECT_FALSE(fs::exists(At("messages.log"))) << ReadFile(At("messages.log"));
}

// Covers three states of the folder: holding a foreign file, which is refused; present but empty,
// which is accepted; and already set up, which is refused again without --force.
TEST_F(SetupTest, AnOccupiedFolderIsRefusedUntouched) {
  fs::create_directories(Dir());
  WriteFile(At("notes.txt"), "somebody's file");
  Ran ran = SetupWithPassword();
  EXPECT_EQ(ran.status, 1);
  EXPECT_NE(ran.err.find(Dir()), std::string::npos) << ran.err;
  EXPECT_NE(ran.err.find("--force"), std::string::npos) << ran.err;
  // Lists the folder itself rather than looking for known names, so that whatever setup might have
  // added is noticed.
  std::vector<std::string> left;
  for (const fs::directory_entry& entry : fs::directory_iterator(Dir())) left.push_back(entry.path().filename());
  EXPECT_EQ(left, std::vector<std::string>{"notes.txt"});

  ASSERT_TRUE(fs::remove(At("notes.txt")));
  ASSERT_EQ(SetupWithPassword().status, 0);
  std::string host = ReadFile(At("host.ini"));
  EXPECT_EQ(SetupWithPassword().status, 1) << "a second run without --force";
  EXPECT_EQ(ReadFile(At("host.ini")), host);
}

TEST_F(SetupTest, BadInputsAreNamedBeforeAnythingIsWritten) {
  // A file with nothing but a newline counts as an empty password, and setup must refuse it
  // instead of creating a user with it.
  WriteFile(dir_ / "empty.txt", "\n");
  struct Case {
    // The options of one run, and the path its error message has to name.
    std::string options, named;
  } cases[] = {
      {"--password-file '" + (dir_ / "empty.txt") + "'", dir_ / "empty.txt"},
      {"--password-file '" + (dir_ / "missing.txt") + "'", dir_ / "missing.txt"},
      {"--data '" + (dir_ / "nodata") + "'", dir_ / "nodata/definitions/740"},
  };
  for (const Case& c : cases) {
    Ran ran = RunSetup(c.options);
    EXPECT_EQ(ran.status, 1) << c.options;
    EXPECT_NE(ran.err.find(c.named), std::string::npos) << c.options << ": " << ran.err;
    // Not even an empty folder may remain. This also leaves the next case, and the successful run
    // after the loop, with the same starting point.
    EXPECT_FALSE(fs::exists(Dir())) << c.options;
  }
  EXPECT_EQ(RunSetup("").status, 0) << "a random password when none is given";
}

// A setup that cannot be finished lays out nothing: a server password the settings file cannot hold is
// refused before the first file, and a server that cannot be reached, found only after the program files
// and user data are written, leaves the folder as it was found. The next try is then a first setup.
TEST_F(SetupTest, ASetupThatCannotFinishLaysOutNothing) {
  // The two files lie on either side of the limit of 15 characters. With 16 the run stops at the
  // length check; with 15 it passes that check and goes on to the connection, which is the later
  // failure the other cases need.
  WriteFile(dir_ / "long.txt", std::string(16, 'p') + "\n");
  WriteFile(dir_ / "short.txt", std::string(15, 'p') + "\n");
  struct Case {
    const char* name;
    bool folder_there;  // an empty folder made beforehand
    std::string options;
    std::vector<std::string> said;
  } cases[] = {
      {"password too long", false,
       "--archive-server 127.0.0.1:1 --archive-user u --archive-password-file '" + (dir_ / "long.txt") + "'",
       {dir_ / "long.txt", "the server password has 16 characters",
        "the server settings file (ServerConfig.ini) holds at most 15"}},
      {"server refuses the connection", false,
       "--archive-server 127.0.0.1:1 --archive-user u --archive-password-file '" + (dir_ / "short.txt") + "'",
       {"the archive server", "nothing was laid out in " + Dir()}},
      {"server refuses, the folder made empty beforehand", true,
       "--archive-server 127.0.0.1:1 --archive-user u --archive-password-file '" + (dir_ / "short.txt") + "'",
       {"nothing was laid out in " + Dir()}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.folder_there) fs::create_directories(Dir());
    Ran ran = RunSetup("--open-command true " + c.options);
    EXPECT_EQ(ran.status, 1);
    for (const std::string& part : c.said) EXPECT_NE(ran.err.find(part), std::string::npos) << part << "\n" << ran.err;
    EXPECT_EQ(ran.out, "");
    // The folder exists afterwards exactly when it existed before: setup removes one it made
    // itself but keeps one it found, emptied of its own files.
    EXPECT_EQ(fs::exists(Dir()), c.folder_there);
    if (c.folder_there) {
      EXPECT_TRUE(fs::is_empty(Dir()));
    }

    // Runs without --force, so leftovers of the failed attempt would make it refuse the folder.
    // The password line in its output shows that the user is being created for the first time.
    Ran again = RunSetup("--open-command true");
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.out.find("User 1 (ADMIN), password: "), std::string::npos) << again.out;
    // The next case needs to start without a folder, and this successful run has just filled it.
    fs::remove_all(Dir());
  }
}

// Sets up once, changes what belongs to the office, damages what belongs to the program, then runs
// setup with --force. The first group must come back unchanged and the second restored.
TEST_F(SetupTest, ForceRefreshesProgramFilesAndKeepsTheOfficesData) {
  Ran first = RunSetup("--open-command true");
  ASSERT_EQ(first.status, 0) << first.err;
  size_t at = first.out.find("password: ");
  ASSERT_NE(at, std::string::npos) << first.out;
  // The label "password: " has 10 characters, so the password starts at at + 10 and runs to the
  // end of the line. With the label at 100 and the newline at 126, the length is 126 - 100 - 10 =
  // 16.
  std::string password = first.out.substr(at + 10, first.out.find('\n', at) - at - 10);
  EXPECT_EQ(password.size(), 16u);
  EXPECT_TRUE(Login(At("d/STUDIO"), "ADMIN", password));
  EXPECT_TRUE(FilesHolding(password).empty()) << "the random password is shown once and stored nowhere";

  // The office works: a setting of the archive changed, a mark file, a new password, its own server settings.
  {
    ProgramView view(At("host.ini"));
    view.ops->OpenFile(view.definitions->NRTABIDX(70), 0);  // open, so that the read leaves a position
    // Fixes the starting value, so that the 2 read after the forced run can come only from the
    // update made here.
    ASSERT_EQ(view.Settings(34, 1104), 0);
    // The table is made current before the update, because UpdateRecord is given the record's
    // position but not the number 70.
    view.areas->SetCurrentTable(70);
    view.areas->Buffer(70).SetCampoComboInteger(34, 1104, 2);
    std::string position = view.areas->GetPosition(70), found;
    ASSERT_EQ(view.ops->UpdateRecord(position, 1, found), 0) << view.ops->component()->TextERRORSQL();
  }
  const std::string marks = At(kArchive + "/001/COLORDATA0001.XML");
  WriteFile(marks, "<COLORDATA><T015 F012=\"1\"/></COLORDATA>\n");
  {
    usermgmt::UserStore store;
    ASSERT_TRUE(store.Open(At("d/STUDIO")).ok());
    ASSERT_TRUE(store.SetPassword(1, "cambiata").ok());
  }
  // Keeps the complete text, including the added line, so that the later comparison notices a
  // rewritten file even if its settings are the same.
  const std::string server = ReadFile(At("d/STUDIO/ServerConfig.ini")) + "; edited by the office\r\n";
  WriteFile(At("d/STUDIO/ServerConfig.ini"), server);
  // A program file lost and one damaged.
  ASSERT_TRUE(fs::remove(At(kProgram + "/TAB_740.XML")));
  // A file that exists with wrong content, unlike the removed one above: replacing just the
  // missing files would not repair it.
  WriteFile(At(kProgram + "/MESSAGGI.XML"), "broken");

  Ran again = RunSetup("--force");
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.out.find("password"), std::string::npos) << "no new user, no password";
  EXPECT_NE(again.out.find("kept: archive database"), std::string::npos) << again.out;
  EXPECT_NE(again.out.find("kept: user data"), std::string::npos) << again.out;

  EXPECT_TRUE(fs::is_regular_file(At(kProgram + "/TAB_740.XML")));
  EXPECT_EQ(ReadFile(At(kProgram + "/MESSAGGI.XML")), ReadFile(std::string(XFRCONT_DATA_DIR) + "/messages/MESSAGGI.XML"));
  EXPECT_EQ(ReadFile(marks), "<COLORDATA><T015 F012=\"1\"/></COLORDATA>\n");
  EXPECT_EQ(ReadFile(At("d/STUDIO/ServerConfig.ini")), server);
  EXPECT_TRUE(Login(At("d/STUDIO"), "ADMIN", "cambiata"));
  // Opens the installation anew after the forced run, so the values come from the archive on disk
  // and not from the view that changed them.
  ProgramView view(At("host.ini"));
  EXPECT_EQ(view.Settings(34, 1104), 2) << "the archive's record is not overwritten";
  EXPECT_EQ(view.Settings(16, 72), 1);
}

}  // namespace
}  // namespace xfr
