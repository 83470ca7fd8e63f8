/*
 * Brings the archive's table files up to the program's build. UpdateTableFiles compares the two
 * builds, takes a lock, and lets ReleaseList copy the files named in Setup.Xml from the setup
 * folder to the archive folder. Each entry yields success or failure, and one failure makes the
 * whole update fail. Only after a full success is the program's version written to the archive,
 * which stops the next run from copying again. Progress goes to a log file, while failures of the
 * list as a whole are shown in a box.
 */
#include "environment/table_file_update.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <pugixml.hpp>

#include "environment/bounded_xml.h"
#include "environment/environment.h"
#include "environment/message_box.h"
#include "environment/messages.h"
#include "environment/settings_files.h"
#include "environment/text.h"
#include "environment/time_text.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/ini_document.h"

namespace xfr {
namespace {

// Only the build decides whether an update is due; the text is just carried over into the
// archive's version file.
struct Version {
  std::string text;
  int32_t build;
};

Version ReadVersion(Environment& env, const std::string& file, const char* section) {
  std::string text = ReadIni(env, section, "VERSION", file, 255);
  std::string build = ReadIni(env, section, "BUILD", file, 255);
  return {text.empty() ? "0.0.0.0" : text, ToInteger32(NumericValue(build))};
}

// Attribute values compared without regard to the attribute name's case.
std::string Attribute(const pugi::xml_node& node, const char* name) {
  for (const pugi::xml_attribute& a : node.attributes()) {
    if (platform::EqualsNoCase(a.name(), name)) return platform::Utf8ToCp1252(a.value());
  }
  return "";
}

// A missing attribute reads as empty text and so counts as no.
bool Yes(const pugi::xml_node& node, const char* name) {
  return platform::EqualsNoCase(Attribute(node, name), "Y");
}

// A file name of the release list stays inside its folders: relative, no ".." step, no drive.
bool SafeRelativeName(const std::string& name) {
  if (name.empty() || name.front() == '\\' || name.front() == '/' || name.find(':') != std::string::npos) return false;
  size_t start = 0;
  // Each component is compared whole: "TAB\..\X.DB" is refused at its second component, while
  // "A..B" passes. After the last component start becomes size + 1, which ends the loop before
  // compare could be given a position out of range.
  while (start <= name.size()) {
    size_t end = name.find_first_of("\\/", start);
    if (end == std::string::npos) end = name.size();
    if (name.compare(start, end - start, "..") == 0) return false;
    start = end + 1;
  }
  return true;
}

class UpdateLog {
 public:
  // Opened for appending, so earlier updates stay in the log; binary mode keeps the "\r\n" of Line
  // as written.
  explicit UpdateLog(const std::string& host_path) : out_(host_path, std::ios::binary | std::ios::app) {}
  void Line(const std::string& cp1252) { out_ << cp1252 << "\r\n"; }
  static std::string Stamp() { return FormatTime(platform::Now(), "dd/MM/yyyy hh:mm:ss"); }

 private:
  std::ofstream out_;
};

const std::string kDashes = " -----------------------------";

class ReleaseList {
 public:
  ReleaseList(TableFileUpdate& u, const std::string& setup_folder, const std::string& archive_folder)
      : u_(u), setup_folder_(setup_folder), archive_folder_(archive_folder) {}

  // True when every file was copied (or rightly left alone): the archive then records the program's
  // version. A failure is shown and leaves the archive's version as it was, so the next run tries again.
  bool Apply(const std::string& list_path, const Version& program, const std::string& archive_version_file) {
    if (!CopyAll(list_path)) return false;
    WriteIni(u_.env, "ARCHIVE", "VERSION", archive_version_file, program.text);
    // BUILD is the value the next run compares. If the run ends between the two writes, the old
    // build still stands and the update is done again.
    WriteIni(u_.env, "ARCHIVE", "BUILD", archive_version_file, std::to_string(program.build));
    return true;
  }

 private:
  bool CopyAll(const std::string& list_path) {
    pugi::xml_document doc;
    std::string host = u_.env.HostPathOrEmpty(list_path);
    if (host.empty() || !LoadBoundedXmlFile(doc, host, pugi::parse_default).ok) {
      u_.env.box().Show("Errore nella lettura del file Setup.Xml", kIconError, 0);
      return false;
    }
    // The name carries no user number, so users with the same drive field write to one log.
    std::string log_path = WorkFileName(u_.settings, u_.user, 0, "COPYTAB", ".LOG", true);
    std::string log_host = u_.env.HostPathOrEmpty(log_path);
    UpdateLog log(log_host);
    bool failed = false;
    pugi::xml_node releases = doc.select_node("/Files/Releases").node();
    for (pugi::xml_node release = releases.first_child(); release; release = release.next_sibling()) {
      if (release.type() != pugi::node_element) continue;
      // Releases are applied in list order without comparing their VALUE with the archive's
      // version; it only labels the log, and a release without it is skipped.
      std::string value = Attribute(release, "VALUE");
      if (value.empty()) continue;
      log.Line("--- " + UpdateLog::Stamp() + " - Inizio Aggiornamento versione: " + value + kDashes);
      for (pugi::xml_node file = release.first_child(); file; file = file.next_sibling()) {
        if (file.type() != pugi::node_element) continue;
        // A failed entry does not stop the loop: the remaining files are still tried and logged,
        // and the failure is reported once at the end.
        if (!CopyEntry(file, log)) failed = true;
      }
      log.Line("--- " + UpdateLog::Stamp() + " - Fine   Aggiornamento versione: " + value + kDashes);
    }
    if (failed) {
      u_.env.box().Show(
          "Copia dei files delle tabelle non avvenuta. Riavviare tutte le postazioni client/server e "
          "riaccedere al programma.",
          kIconError, 0);
    }
    return !failed;
  }

  bool CopyEntry(const pugi::xml_node& file, UpdateLog& log) {
    std::string name = Attribute(file, "VALUE");
    if (name.empty()) return true;
    std::string source_folder = setup_folder_, target_folder = archive_folder_;
    // These entries belong to another procedure's folders. With CompletePath "\FEN" the source is
    // "\FEN_SETUP" on its Drive and the target "\FEN" on its ArchiveDrive.
    if (Yes(file, "FENNDB")) {
      std::optional<UserProgram> db = u_.users.ProcedureEntry(16, 0);
      source_folder = db ? db->Drive + db->CompletePath + "_SETUP" : "";
      target_folder = db ? db->ArchiveDrive + db->CompletePath : "";
    }
    if (!SafeRelativeName(name)) {
      log.Line("* Errore: impossibile copiare il file " + name);
      return false;
    }
    std::string source = source_folder + "\\" + name;
    std::string target = target_folder + "\\" + name;
    std::string source_host = u_.env.HostPathOrEmpty(source);
    std::string target_host = u_.env.HostPathOrEmpty(target);
    // Tested before the target, so a file missing from the setup folder is a failure even when the
    // archive already has its copy.
    if (source_host.empty() || !platform::PathExists(source_host) || platform::IsFolder(source_host)) {
      // The literal holds a UTF-8 "è", so the name is raised to UTF-8 first and the whole line is
      // then converted to the log's Windows-1252.
      log.Line(platform::Utf8ToCp1252("* Errore: il file " + platform::Cp1252ToUtf8(name) +
                                      " non è presente nella cartella setup"));
      return false;
    }
    bool exists = !target_host.empty() && platform::PathExists(target_host);
    // An existing file without OVERWRITE is left alone and counts as success, with no log line.
    if (exists && !Yes(file, "OVERWRITE")) return true;
    if (name.find('\\') != std::string::npos && !target_host.empty()) {
      // The same folder is cut out twice, at the last "\" of the Windows path for the message and
      // at the last "/" of the host path for the file system. If it cannot be made and the message
      // returns, the copy below is still tried and decides the result.
      std::string folder = target.substr(0, target.rfind('\\'));
      std::string folder_host = target_host.substr(0, target_host.rfind('/'));
      if (!platform::IsFolder(folder_host)) {
        Status made = platform::MakeFolders(folder_host);
        int error = errno;
        if (!made.ok()) ShowMessage(u_.env, 95205, std::to_string(error) + " " + made.message(), folder);
      }
    }
    // An earlier update may have left the target read-only through READONLY, so the mark is lifted
    // before the file is overwritten.
    if (exists) (void)platform::SetReadOnly(target_host, false);
    int error = 0;
    CopyFile(u_.env, source, target, &error);
    if (error != 0) {
      log.Line("* Errore: impossibile copiare il file " + name);
      return false;
    }
    if (Yes(file, "READONLY")) (void)platform::SetReadOnly(target_host, true);
    log.Line("OK: copia del file " + name + " avvenuta correttamente");
    return true;
  }

  TableFileUpdate& u_;
  std::string setup_folder_;
  std::string archive_folder_;
};

}  // namespace

bool UpdateTableFiles(TableFileUpdate& u, const std::string& drive) {
  std::string setup_folder = drive + u.settings.BasePath + "\\SETUP";
  std::string list_path = setup_folder + "\\Setup.Xml";
  // Without a setup folder or release list there is nothing to apply, which counts as success.
  if (!FolderExists(u.env, setup_folder) || !FileExists(u.env, list_path)) return true;

  std::string archive_folder = u.user.Drive + u.settings.ArchivePath;
  std::string archive_version_file = archive_folder + "\\ArcVer.Ini";
  // The program's version comes from the given drive, the archive's from the user's drive field;
  // the two may differ.
  Version program = ReadVersion(u.env, drive + u.settings.BasePath + "\\LASTVER.INI", "APPLICATION");
  Version archive = ReadVersion(u.env, archive_version_file, "ARCHIVE");
  // Equal builds need no update: archive 12 against program 12 stops here, archive 11 goes on.
  if (archive.build >= program.build) return true;

  std::string key = std::string("740") + kTaxYear;
  std::optional<UserProgram> current = u.users.CurrentProgram();
  const char* workspace_variable = std::getenv("VELARO_WS");
  std::string workspace;
  if (workspace_variable != nullptr) {
    workspace = workspace_variable;
    // Keeps what follows the last "/": "/a/b" gives "b", and the operation becomes "7402022_b". A
    // value without "/" is kept whole.
    workspace = workspace.substr(workspace.rfind('/') == std::string::npos ? 0 : workspace.rfind('/') + 1);
  }
  std::string operation = key + "_" + workspace;
  // With the workspace variable set, the lock covers one operation per workspace; otherwise it is
  // a program lock with the file "7402022.lck", and Id 0 stands in when there is no current
  // program.
  bool locked = workspace_variable != nullptr ? u.users.LockOpExclusive(operation)
                                              : u.users.LockProgram(key, current ? current->Id : 0, key + ".lck");
  if (!locked) {
    ShowUserManagementMessage(u.env, 90012);
    return false;
  }
  ReleaseList list(u, setup_folder, archive_folder);
  // The result is held until the lock is released. The release tests the same variable as the
  // locking did, because each kind of lock has its own unlock call.
  bool applied = list.Apply(list_path, program, archive_version_file);
  if (workspace_variable != nullptr) {
    u.users.UnLockOpExclusive(operation);
  } else {
    u.users.UnlockProgram(key);
  }
  return applied;
}

}  // namespace xfr
