/*
 * Compares a component's installed version with the one recorded in the registry and records the
 * installed one when they differ. The installed values come from LASTVER.INI in the component's
 * folder, the recorded ones from a key made of its registry name and drive. Only a failed registry
 * write makes the check fail, and that is shown to the user in a message box.
 */
#include "environment/component_creation.h"

#include <cstdlib>

#include "environment/message_box.h"
#include "environment/settings_files.h"
#include "environment/text.h"
#include "platform/files.h"

namespace xfr {
namespace {

constexpr const char* kMachine = "HKEY_LOCAL_MACHINE";

std::vector<double> VersionParts(const std::string& version) {
  std::vector<double> parts;
  size_t start = 0;
  while (true) {
    size_t dot = version.find('.', start);
    parts.push_back(NumericValue(version.substr(start, dot == std::string::npos ? std::string::npos : dot - start)));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  while (parts.size() > 1 && parts.back() == 0) parts.pop_back();
  return parts;
}

}  // namespace

bool DbUnicoBeforeConnection() {
  const char* folder = std::getenv("LOCALAPPDATA");
  // An empty variable counts as unset; otherwise the path would start at the root of the file
  // system.
  return folder != nullptr && *folder != '\0' &&
         platform::PathExists(std::string(folder) + "/Corbelan/FennMenuLogon.xml");
}

bool SameVersion(const std::string& a, const std::string& b) {
  return VersionParts(a) == VersionParts(b);
}

// Without a version file there is nothing to compare, so the component passes. Any difference
// leads to recording, also when the installed version is the lower one.
bool CheckComponentVersion(Environment& env, const ComponentPlace& place, bool db_unico) {
  if (db_unico) return true;
  std::string version_file = place.drive + place.folder + "\\LASTVER.INI";
  if (!FileExists(env, version_file)) return true;
  std::string installed_version = ReadIni(env, "APPLICATION", "VERSION", version_file, 255);
  if (installed_version.empty()) installed_version = "0.0.0.0";
  std::string installed_build = ReadIni(env, "APPLICATION", "Build", version_file, 255);
  if (installed_build.empty()) installed_build = "0";
  std::string key = "SOFTWARE\\AutoSetupInfo_Unif\\InstalledProcInfo\\" + place.registry_name + "\\" + place.drive;
  std::string registered_version = RegistryText(ReadRegistry(env, kMachine, key, "LastReg_Version"));
  std::string registered_build = RegistryText(ReadRegistry(env, kMachine, key, "LastReg_Build"));
  if (SameVersion(installed_version, registered_version) &&
      NumericValue(installed_build) == NumericValue(registered_build)) {
    return true;
  }
  // The component is part of this program: "registering" it is recording the installed version.
  if (!WriteRegistry(env, kMachine, key, "LastReg_Version", installed_version) ||
      !WriteRegistry(env, kMachine, key, "LastReg_Build", installed_build)) {
    ShowCreationError(env, place, 90044, "registrazione non scritta");
    return false;
  }
  return true;
}

void ShowCreationError(Environment& env, const ComponentPlace& place, long number, const std::string& description) {
  env.box().Show("Errore in creazione " + place.class_name + "\r\n" + std::to_string(number) + " " + description,
                 kIconError, 0);
}

}  // namespace xfr
