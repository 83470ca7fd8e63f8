/*
 * Turns the Windows-form path of the export into a host path and looks entries up in it. The
 * environment maps the drive root, then the rest of the path is walked one part at a time, each
 * part replaced by the spelling found on the host. The lookup of a single file and the check of
 * the whole folder both start from that walk: the first answers a failure with an empty string,
 * the second with a message and false.
 */
#include "run/export_folder.h"

#include "environment/environment.h"
#include "environment/message_box.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "run/input_files.h"

namespace xfr {
namespace {

std::string Below(const std::string& host_folder, const std::string& name) {
  return host_folder + (host_folder.empty() || host_folder.back() == '/' ? "" : "/") + name;
}

void Tell(Environment& env, const std::string& text, int icon) {
  env.box().Show(platform::Utf8ToCp1252(text + "; nessun dato è stato trasferito."), icon, 0);
}

}  // namespace

// For "E:\EXPORT\" the root asked for is "E:\", the walk starts at index 3 and takes "EXPORT", and
// the closing backslash leaves nothing more. *host_folder is written only on success.
Status FindExportFolder(const Environment& env, const std::string& windows_folder, std::string* host_folder) {
  std::string host;
  Status root = env.ToHost(windows_folder.substr(0, 2) + "\\", &host);
  if (!root.ok()) return root;
  size_t at = windows_folder.size() > 2 ? 3 : windows_folder.size();
  while (at < windows_folder.size()) {
    size_t end = windows_folder.find('\\', at);
    if (end == std::string::npos) end = windows_folder.size();
    const std::string part = windows_folder.substr(at, end - at);
    at = end + 1;
    // Doubled backslashes give empty parts, which are skipped.
    if (part.empty()) continue;
    const std::string entry = platform::EntryIgnoringCase(host, part);
    if (entry.empty() || !platform::IsFolder(Below(host, entry))) {
      return Status::Error("\"" + part + "\" non c'è in " + host);
    }
    host = Below(host, entry);
  }
  *host_folder = host;
  return Status::Ok();
}

std::string FindInputFile(const Environment& env, const std::string& windows_folder, const std::string& name) {
  std::string folder;
  if (!FindExportFolder(env, windows_folder, &folder).ok()) return "";
  const std::string entry = platform::EntryIgnoringCase(folder, name);
  // A folder that bears the file's name does not count as the file.
  if (entry.empty() || platform::IsFolder(Below(folder, entry))) return "";
  return Below(folder, entry);
}

bool ExportFolderHoldsInput(Environment& env, const std::string& windows_folder) {
  const std::string shown = "La cartella dei file di input " + windows_folder;
  // The length test comes first, so the drive letter is not read from an empty path.
  if (windows_folder.size() < 2 || !env.host().drives.Has(windows_folder[0])) {
    Tell(env,
         shown + " non è raggiungibile: l'unità " + windows_folder.substr(0, 2) +
             " non è associata a una cartella nella sezione [Drives] di " + env.host().file,
         kIconError);
    return false;
  }
  std::string host;
  if (Status found = FindExportFolder(env, windows_folder, &host); !found.ok()) {
    Tell(env, shown + " non esiste (" + found.message() + ")", kIconWarning);
    return false;
  }
  for (const std::string& entry : platform::ListFolder(host)) {
    for (const InputFile& file : kInputFiles) {
      if (platform::WildcardMatch(std::string(file.name) + ".*", entry)) return true;
    }
  }
  Tell(env,
       shown + " (" + host +
           ") non contiene nessuno dei quindici file dell'esportazione (740-ANA, 740-E, ... IS-EXP); il campo 3 "
           "della riga di comando è l'unità seguita dalla cartella, con barre rovesciate (E:\\EXPORT\\)",
       kIconWarning);
  return false;
}

}  // namespace xfr
