// The host side of the installation: the host settings file and the environment over it, the registry's
// root folder, the folders, and the two small files a run looks for at its start.

#include <string>

#include "environment/settings_files.h"
#include "platform/files.h"
#include "platform/host_settings.h"
#include "platform/ini_document.h"
#include "run/run_settings.h"
#include "run/user_management_start.h"
#include "setup/installation.h"

namespace xfr::setup {
namespace {

// Every line is an INI comment, so the text adds no setting; it becomes the head of a newly
// written host.ini.
constexpr const char kHostSettingsHeader[] =
    "; Host settings of an xfrcont installation: where the program's drives lie on this machine, the\n"
    "; default printer, the registry store and the message log.\n";

// Its presence tells the run that this year's archives need no conversion; its content is not read.
constexpr const char* kConversionFlagFile = "\\FLAGCONV.TXT";

// The first folder of a Windows-form path with its drive ("C:\STUDIO\2022" gives "C:\STUDIO").
std::string FirstFolder(const std::string& path) {
  // The search starts at 3 to step over the drive and its backslash. "C:\STUDIO" has no further
  // backslash and comes back whole, as does a bare "C:\".
  size_t end = path.size() > 3 ? path.find('\\', 3) : std::string::npos;
  return end == std::string::npos ? path : path.substr(0, end);
}

}  // namespace

// Needs env, so it can be called only after WriteHostSettings has succeeded.
Status Installation::Host(const std::string& windows_path, std::string* host_path) const {
  return env->ToHost(windows_path, host_path);
}

// A path that has no host form counts as not existing, with no error reported.
bool Installation::Exists(const std::string& windows_path) const {
  std::string host = env->HostPathOrEmpty(windows_path);
  return !host.empty() && platform::PathExists(host);
}

// A single-quoted shell word cannot hold a single quote, so each one closes the word, adds an
// escaped quote and opens it again: it's becomes 'it'\''s'. An empty text gives '', which is still
// one word.
std::string ShellWord(const std::string& text) {
  std::string word = "'";
  for (char c : text) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return word + "'";
}

// Has to run before the other steps in this file, since they work through the environment made
// here. An existing host.ini is left as it is, but still has to load and map all three drives.
Status WriteHostSettings(Installation& in) {
  const std::string file = in.host_dir + "/host.ini";
  if (!platform::PathExists(file)) {
    platform::IniDocument doc = platform::IniDocument::Parse(kHostSettingsHeader);
    for (const char* drive : {kProgramDrive, kDataDrive, kInputDrive}) {
      std::string letter(1, drive[0]);
      // The drive constant "C:" gives the key C and the folder name c.
      doc.Set("Drives", letter, std::string(1, static_cast<char>(drive[0] - 'A' + 'a')));
    }
    doc.Set("System", "DefaultPrinter", "PDF");
    // The value is put together from ProgramDrive and BasePath, so both must be filled in before
    // this step.
    doc.Set("System", "CurrentDirectory", in.CurrentDirectory());
    if (!in.options.open_command.empty()) doc.Set("System", "OpenCommand", in.options.open_command);
    doc.Set("Registry", "File", "registry.ini");
    doc.Set("Messages", "Log", "messages.log");
    Status written = platform::WriteWholeFile(file, doc.Text());
    if (!written.ok()) return written;
  } else {
    in.Kept("host settings " + file);
  }

  // A new file is read back too, so a new and a kept installation go through the same checks.
  platform::HostSettings host;
  Status loaded = platform::LoadHostSettings(file, &host);
  if (!loaded.ok()) return loaded;
  for (const char* drive : {kProgramDrive, kDataDrive, kInputDrive}) {
    // A kept file may lack a drive. The test also protects the at() below, which would throw for a
    // missing key.
    if (!host.drives.Has(drive[0])) return Status::Error(file + ": [Drives] does not map the drive " + drive);
    Status made = platform::MakeFolders(host.drives.drives().at(drive[0]));
    if (!made.ok()) return made;
  }
  in.env = std::make_unique<Environment>(std::move(host));
  in.env->box().SetInteractive(false);
  in.env->box().SetOutput(stderr);
  // A fatal message of a loader must not end the setup: the loader's error comes back as its status.
  in.env->SetTerminate([](int) {});
  return Status::Ok();
}

// A root folder already in the registry wins over kRootFolder. Either way BuildPaths then derives
// the paths in the settings from it, so this step comes before those that make folders or files
// under these paths.
Status WriteRootFolder(Installation& in) {
  Environment& env = *in.env;
  std::string root = RegistryText(ReadRegistry(env, kLocalMachine, kRootPathKey, in.settings.DataDrive));
  if (root.empty()) {
    if (!WriteRegistry(env, kLocalMachine, kRootPathKey, in.settings.DataDrive, std::string(kRootFolder))) {
      return Status::Error(env.host().registry_file + ": the installation's root folder cannot be recorded");
    }
    root = kRootFolder;
  } else {
    in.Kept("root folder \"" + root + "\" of drive " + in.settings.DataDrive + " in " + env.host().registry_file);
  }
  BuildPaths(root, &in.settings);
  return Status::Ok();
}

Status MakeInstallationFolders(Installation& in) {
  const RunSettings& s = in.settings;
  const std::string data = s.DataDrive;
  // InputDrive holds the bare letter and gets its colon here, while DataDrive already carries one.
  const std::string folders[] = {in.ProgramFolder(),
                                 s.ArchiveFolder(data, s.ArchiveNumber),
                                 data + s.LogPath,
                                 data + s.ElabPath,
                                 data + s.TmpPath,
                                 data + s.CfgPath,
                                 in.UserDataFolder(),
                                 s.InputDrive + ":" + s.InputFolder};
  // Stops at the first folder that cannot be mapped or made; those made before it remain.
  for (const std::string& folder : folders) {
    std::string host;
    Status status = in.Host(folder, &host);
    if (status.ok()) status = platform::MakeFolders(host);
    if (!status.ok()) return status;
  }
  return Status::Ok();
}

// Runs after MakeInstallationFolders, which makes the archive folder that the flag file goes into.
Status WriteStartFiles(Installation& in) {
  Environment& env = *in.env;
  const std::string flag = in.settings.DataDrive + in.settings.ArchivePath + kConversionFlagFile;
  if (!in.Exists(flag)) {
    std::string host;
    Status status = in.Host(flag, &host);
    if (status.ok()) status = platform::WriteWholeFile(host, "");
    if (!status.ok()) return status;
  }

  // A start by user number finds the user data through DrvUte.ini in the current directory's first folder.
  const std::string drives = FirstFolder(env.host().current_directory) + "\\DrvUte.ini";
  // Only a missing or empty entry is written; a drive recorded earlier is kept, even if it differs
  // from DataDrive.
  if (ReadIni(env, "Drive", "DbUtenti", drives, 256).empty() &&
      !WriteIni(env, "Drive", "DbUtenti", drives, in.settings.DataDrive)) {
    return Status::Error(drives + ": the drive of the user data cannot be recorded");
  }
  // Asks the program's own lookup where it would search. This catches a kept DrvUte.ini or a
  // current directory that leads elsewhere, and the message names the places to look at. The
  // comparison is by exact text, so a different spelling of the same folder is refused as well.
  std::string found = UserDataPathForNumber(env);
  if (found != in.UserDataFolder()) {
    return Status::Error("a start by user number would look for the user data in " + found + " (current directory " +
                         env.host().current_directory + " of " + env.host().file + ", " + drives + "), but it is in " +
                         in.UserDataFolder());
  }
  return Status::Ok();
}

}  // namespace xfr::setup
