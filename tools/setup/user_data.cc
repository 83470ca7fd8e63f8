// The user-management data: the program entries the run reads (drives and paths of the return program of
// this year and the last, the procedures whose settings it uses) and user 1, who may run the program.

#include <openssl/rand.h>

#include <vector>

#include "components/user_mgmt/user_store.h"
#include "setup/installation.h"

namespace xfr::setup {
namespace {

using usermgmt::ProgramEntry;

constexpr int16_t kReturnProgramNumber = 2;
constexpr int16_t kCurrentYear = 1, kPreviousYear = 2, kNoYear = 0;
// Archive folders are named with three digits ("001").
constexpr int16_t kArchiveNameLength = 3;

ProgramEntry Entry(int32_t id, const std::string& key, const std::string& year, const std::string& name,
                   int16_t number, int16_t year_selector, const std::string& path) {
  ProgramEntry entry;
  entry.Id = id;
  entry.Key = key;
  entry.Year = year;
  entry.name = name;
  entry.Number = number;
  entry.YearSelector = year_selector;
  entry.Drive = kProgramDrive;
  entry.DatiDrive = kDataDrive;
  entry.ArchiveDrive = kDataDrive;
  entry.KeyDrive = kProgramDrive;
  entry.CompletePath = path;
  return entry;
}

std::vector<ProgramEntry> ProgramEntries(const Installation& in) {
  const std::string root = "\\" + in.settings.RootFolder;
  // The return program works in its own folder, so its mark files lie beside the archive.
  ProgramEntry current = Entry(1, "740", kTaxYear, kProgramName, kReturnProgramNumber, kCurrentYear,
                               in.settings.BasePath);
  // Last year's program, whose archives the conversion check looks into.
  ProgramEntry previous = Entry(2, "740", kFiscalYear, std::string("740-") + kFiscalYear, kReturnProgramNumber,
                                kPreviousYear, root + "\\" + kFiscalYear + "\\740-" + kFiscalYear);
  current.CatLenght = previous.CatLenght = kArchiveNameLength;
  // The procedures: 16 the reference database of the table-file update, 26 the master data (whose server
  // settings say whether the office keeps one database), 37 the reference tables of regions and provinces.
  // Their server settings file lies in the root folder, cut after the first folder of each path.
  return {current, previous, Entry(3, "BDT", "", "Banca dati", 16, kNoYear, root + "\\BANCADATI"),
          Entry(4, "ANA", "", "Anagrafica", 26, kNoYear, root + "\\ANAGRAFICA"),
          Entry(5, "TAB", "", "Tabelle", 37, kNoYear, root + "\\TABELLE")};
}

// Letters and digits that cannot be mistaken for one another when read from a screen.
constexpr char kPasswordAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
constexpr size_t kPasswordLength = 16;

Status RandomPassword(std::string* password) {
  constexpr size_t kSymbols = sizeof kPasswordAlphabet - 1;
  constexpr unsigned kLimit = 256 - 256 % kSymbols;  // no symbol comes up more often than another
  password->clear();
  while (password->size() < kPasswordLength) {
    unsigned char bytes[32];
    if (RAND_bytes(bytes, sizeof bytes) != 1) return Status::Error("the system gives no random numbers for a password");
    for (unsigned char b : bytes) {
      if (b < kLimit && password->size() < kPasswordLength) *password += kPasswordAlphabet[b % kSymbols];
    }
  }
  return Status::Ok();
}

}  // namespace

Status WriteUserData(Installation& in) {
  std::string folder;
  Status status = in.Host(in.UserDataFolder(), &folder);
  if (!status.ok()) return status;
  usermgmt::UserStore store;
  status = store.Create(folder);
  if (!status.ok()) return status;
  const bool has_users = !store.Users().empty(), has_programs = !store.Programs().empty();
  if (!store.last_error().empty()) return Status::Error(usermgmt::DatabasePath(folder) + ": " + store.last_error());
  if (has_users || has_programs) {
    in.Kept("user data " + usermgmt::DatabasePath(folder));
    return Status::Ok();
  }

  std::string password = in.password;
  bool generated = password.empty();
  if (generated) {
    status = RandomPassword(&password);
    if (!status.ok()) return status;
  }
  const std::vector<ProgramEntry> entries = ProgramEntries(in);
  status = store.Transaction([&]() -> Status {
    for (const ProgramEntry& entry : entries) {
      Status put = store.PutProgram(entry);
      if (!put.ok()) return put;
    }
    Status done = store.AddUser(kSetupUserNumber, kSetupUserName, password, kSetupUserName);
    for (const ProgramEntry& entry : entries) {
      if (done.ok() && entry.Key == "740") done = store.EnableProgram(kSetupUserNumber, entry.ProgramKey());
    }
    if (done.ok()) done = store.EnableCatalogue(kSetupUserNumber, "740", "*");
    return done;
  });
  if (!status.ok()) return status;
  if (generated) in.result.generated_password = password;
  return Status::Ok();
}

}  // namespace xfr::setup
