/*
 * Runs one command on the user-management data of a folder and turns its outcome into an exit
 * status. The arguments must begin with --data, a folder and a command; the store is opened, or
 * created for init, before the command's handler runs. Handlers check their own arguments, convert
 * text from UTF-8 to code page 1252 on the way into the store, and convert it back for printing. A
 * malformed command line ends with the usage text and kExitUsage, while a refusal by the store
 * ends with its message and 1.
 */
#include "users_tool.h"

#include <cstdlib>
#include <istream>
#include <map>
#include <ostream>

#include "components/user_mgmt/user_store.h"
#include "environment/program_options.h"
#include "platform/codepage.h"

namespace xfr::usermgmt {
namespace {

constexpr const char* kUsage =
    "usage: xfrcont-users --data FOLDER COMMAND ...\n"
    "  init\n"
    "  add-user NUMBER NAME [--alias ALIAS]        password: first line of standard input\n"
    "  set-password NUMBER                         password: first line of standard input\n"
    "  remove-user NUMBER\n"
    "  enable-program NUMBER PROGRAM-KEY           e.g. 7402022\n"
    "  enable-catalogue NUMBER PROCEDURE ARCHIVE   ARCHIVE '*' for every archive\n"
    "  add-program --id N --key K [--year Y] --number N --selector S [--name T] [--drive D:]\n"
    "              [--dati-drive D:] [--archive-drive D:] [--key-drive D:] [--path \\FOLDER] [--file NAME]\n"
    "              [--cat-length N] [--flag N] [--icon FILE] [--external]\n"
    "  set-attribute PROGRAM-ID NAME VALUE\n"
    "  list\n";

// The whole text must be a decimal number within low and high, both included: "12a" stops at the a
// and is refused, and so is "1000" with a high of 999. The test for empty text matters where 0 is
// allowed, since strtol reads nothing as 0. On failure *value is left as it was.
bool ToNumber(const std::string& text, long low, long high, long* value) {
  char* end = nullptr;
  long n = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || n < low || n > high) return false;
  *value = n;
  return true;
}

// Text bound for the store passes through Cp, and text read from it through Utf; skipping either
// garbles accented letters.
std::string Cp(const std::string& utf8) { return platform::Utf8ToCp1252(utf8); }
std::string Utf(const std::string& cp1252) { return platform::Cp1252ToUtf8(cp1252); }

// Holds references to the arguments and streams, which must outlive it, and serves a single Run.
class Command {
 public:
  Command(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err)
      : args_(args), in_(in), out_(out), err_(err) {}

  int Run() {
    if (auto answered = AnswerStandardOptions(args_, "xfrcont-users", kUsage, out_)) return *answered;
    if (args_.size() < 3 || args_[0] != "--data") {
      // The first unknown option is named in the message; when there is none, the usage text is
      // printed alone.
      for (const std::string& arg : args_) {
        if (arg.rfind("-", 0) == 0 && arg != "--data") return Usage("unknown option " + arg);
      }
      return Usage("");
    }
    const std::string& folder = args_[1];
    const std::string& command = args_[2];
    rest_.assign(args_.begin() + 3, args_.end());
    // add-user and add-program read their own options; the other commands take none.
    if (command != "add-user" && command != "add-program") {
      // Checked before the store is touched. Only two dashes count, so a value such as -5 still
      // reaches set-attribute.
      for (const std::string& arg : rest_) {
        if (arg.rfind("--", 0) == 0) return Usage(command + ": unknown option " + arg);
      }
    }
    Status opened = command == "init" ? store_.Create(folder) : store_.Open(folder);
    if (!opened.ok()) return Refused(opened);
    // Creating the store was the whole command.
    if (command == "init") return Done(Status::Ok());
    if (command == "add-user") return AddUser();
    if (command == "set-password") return SetPassword();
    // The count given to WithUser includes the user number, which is rest_[0]; the values after it
    // start at rest_[1].
    if (command == "remove-user") return WithUser(1, [&](int16_t n) { return store_.RemoveUser(n); });
    if (command == "enable-program") {
      return WithUser(2, [&](int16_t n) { return store_.EnableProgram(n, Cp(rest_[1])); });
    }
    if (command == "enable-catalogue") {
      return WithUser(3, [&](int16_t n) { return store_.EnableCatalogue(n, Cp(rest_[1]), Cp(rest_[2])); });
    }
    if (command == "add-program") return AddProgram();
    if (command == "set-attribute") return SetAttribute();
    if (command == "list") return List();
    return Usage("unknown command " + command);
  }

 private:
  int Usage(const std::string& problem) {
    if (!problem.empty()) err_ << "xfrcont-users: " << problem << "\n";
    err_ << kUsage;
    return kExitUsage;
  }
  // Store messages are in code page 1252, hence the conversion before they reach the terminal.
  int Refused(const Status& status) {
    err_ << "xfrcont-users: " << Utf(status.message()) << "\n";
    return 1;
  }
  int Done(const Status& status) { return status.ok() ? 0 : Refused(status); }

  // Takes one line and drops the carriage return of a Windows line ending, so "abc\r" gives "abc".
  // False at end of input and for an empty line.
  bool ReadPassword(std::string* password) {
    if (!std::getline(in_, *password)) return false;
    if (!password->empty() && password->back() == '\r') password->pop_back();
    *password = Cp(*password);
    return !password->empty();
  }

  // The count is compared first, so rest_[0] is never read from an empty list. The limit of 999
  // also keeps the cast to int16_t lossless.
  template <typename Body>
  int WithUser(size_t count, Body body) {
    long number = 0;
    if (rest_.size() != count || !ToNumber(rest_[0], 1, 999, &number)) return Usage("expected a user number 1-999");
    return Done(body(static_cast<int16_t>(number)));
  }

  int AddUser() {
    long number = 0;
    if (rest_.size() < 2 || !ToNumber(rest_[0], 1, 999, &number)) return Usage("add-user NUMBER NAME");
    std::string alias;
    // Options follow the number and name in pairs, hence the step of two; a repeated --alias
    // replaces the earlier one.
    for (size_t i = 2; i < rest_.size(); i += 2) {
      if (rest_[i] != "--alias") return Usage("add-user: unknown option " + rest_[i]);
      if (i + 1 >= rest_.size()) return Usage("add-user: --alias needs a value");
      alias = Cp(rest_[i + 1]);
    }
    std::string password;
    // Read last, so a wrong command line is reported without waiting for standard input.
    if (!ReadPassword(&password)) return Usage("the password (first line of standard input) is empty");
    return Done(store_.AddUser(static_cast<int16_t>(number), Cp(rest_[1]), password, alias));
  }

  int SetPassword() {
    std::string password;
    return WithUser(1, [&](int16_t n) {
      // Runs inside the body, after WithUser has accepted the number. An empty password is
      // reported as a refusal with status 1, not with the usage text.
      if (!ReadPassword(&password)) return Status::Error("the password (first line of standard input) is empty");
      return store_.SetPassword(n, password);
    });
  }

  // Collects the options by name, checks names and numbers, and only then builds the entry and
  // stores it.
  int AddProgram() {
    std::map<std::string, std::string> options;
    bool external = false;
    for (size_t i = 0; i < rest_.size(); ++i) {
      if (rest_[i] == "--external") {
        external = true;
      } else if (rest_[i].rfind("--", 0) == 0 && i + 1 < rest_.size()) {
        // Keyed without the dashes: "--dati-drive D:" is stored as "dati-drive" with the value
        // "D:".
        options[rest_[i].substr(2)] = Cp(rest_[i + 1]);
        ++i;
      } else {
        return Usage("add-program: unexpected " + rest_[i]);
      }
    }
    static const char* const kKnown[] = {"id", "key", "year", "number", "selector", "name", "drive", "dati-drive",
                                         "archive-drive", "key-drive", "path", "file", "cat-length", "flag", "icon"};
    // Must come before the lookups below, because operator[] adds an empty entry for each name it
    // does not find.
    for (const auto& [name, value] : options) {
      bool known = false;
      for (const char* k : kKnown) known = known || name == k;
      if (!known) return Usage("add-program: unknown option --" + name);
    }
    long id = 0, number = 0, selector = 0, cat_length = 0, flag = 0;
    // A missing option reads as empty text, which ToNumber refuses, so absent and malformed values
    // get the same message.
    if (!ToNumber(options["id"], 1, 2147483647L, &id) || options["key"].empty() ||
        !ToNumber(options["number"], 0, 32767, &number) || !ToNumber(options["selector"], 0, 32767, &selector)) {
      return Usage("add-program needs --id, --key, --number and --selector");
    }
    // These two may be absent, and then stay 0; count tells absent from empty, and an empty value
    // is refused.
    if ((options.count("cat-length") && !ToNumber(options["cat-length"], 0, 32767, &cat_length)) ||
        (options.count("flag") && !ToNumber(options["flag"], -2147483647L, 2147483647L, &flag))) {
      return Usage("add-program: --cat-length and --flag take numbers");
    }
    ProgramEntry e;
    e.Id = static_cast<int32_t>(id);
    e.Key = options["key"];
    e.Year = options["year"];
    e.name = options["name"];
    e.Number = static_cast<int16_t>(number);
    e.YearSelector = static_cast<int16_t>(selector);
    e.CatLenght = static_cast<int16_t>(cat_length);
    e.FlagProgram = static_cast<int32_t>(flag);
    e.Icon16x16 = options["icon"];
    e.Drive = options["drive"];
    e.DatiDrive = options["dati-drive"];
    e.ArchiveDrive = options["archive-drive"];
    e.KeyDrive = options["key-drive"];
    e.CompletePath = options["path"];
    e.FileName = options["file"];
    e.External = external;
    // The entry is built from this command line alone. Attributes have no option here, so those of
    // an entry with the same id are carried over; otherwise PutProgram would be handed an entry
    // without them.
    if (std::optional<ProgramEntry> old = store_.ProgramById(e.Id)) e.attributes = old->attributes;
    return Done(store_.PutProgram(e));
  }

  int SetAttribute() {
    long id = 0;
    if (rest_.size() != 3 || !ToNumber(rest_[0], 1, 2147483647L, &id)) return Usage("set-attribute ID NAME VALUE");
    // An unknown id is refused here with a message naming it, before anything is written.
    if (!store_.ProgramById(static_cast<int32_t>(id))) return Refused(Status::Error("program id " + rest_[0] + " does not exist"));
    return Done(store_.SetAttribute(static_cast<int32_t>(id), Cp(rest_[1]), Cp(rest_[2])));
  }

  int List() {
    for (const ProgramEntry& e : store_.Programs()) {
      out_ << "program " << e.Id << " " << Utf(e.ProgramKey()) << " number=" << e.Number << " selector=" << e.YearSelector
           << " name=" << Utf(e.name) << " drive=" << Utf(e.Drive) << " archive-drive=" << Utf(e.ArchiveDrive)
           << " path=" << Utf(e.CompletePath) << " file=" << Utf(e.FileName) << (e.External ? " external" : "")
           << "\n";
    }
    for (const User& u : store_.Users()) {
      out_ << "user " << u.Number << " " << Utf(u.name) << " alias=" << Utf(u.Alias) << (u.Temporary ? " temporary" : "")
           << " programs=";
      for (size_t i = 0; i < u.Programs.size(); ++i) out_ << (i ? "," : "") << Utf(u.Programs[i]);
      out_ << " catalogues=";
      for (size_t i = 0; i < u.Catalogues.size(); ++i) {
        out_ << (i ? "," : "") << Utf(u.Catalogues[i].first) << "/" << Utf(u.Catalogues[i].second);
      }
      out_ << "\n";
    }
    return 0;
  }

  const std::vector<std::string>& args_;
  // The arguments after the command name; Run fills it before any handler reads it.
  std::vector<std::string> rest_;
  std::istream& in_;
  std::ostream& out_;
  std::ostream& err_;
  UserStore store_;
};

}  // namespace

// The temporary Command lives until Run returns, so its references to the caller's arguments and
// streams stay valid throughout.
int RunUsersTool(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err) {
  return Command(args, in, out, err).Run();
}

}  // namespace xfr::usermgmt
