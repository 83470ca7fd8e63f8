/*
 * Finds the host settings file and turns its sections into a HostSettings. HostSettingsPath
 * chooses the path; LoadHostSettings reads and strictly parses the file, then checks it section by
 * section, and the first error ends the load. The drives must be read before the current
 * directory, whose fallback translates a host folder back through them. Results gather in a local
 * object that replaces the caller's only after the last check.
 */
#include "platform/host_settings.h"

#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdlib>

#include "platform/ini_document.h"

namespace xfr::platform {
namespace {

std::string FolderOf(const std::string& file) {
  size_t slash = file.rfind('/');
  return slash == std::string::npos ? "." : file.substr(0, slash == 0 ? 1 : slash);
}

// An empty path stays empty, so a setting that is absent does not turn into the base folder
// itself.
std::string Absolute(const std::string& base_folder, const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  return base_folder + "/" + path;
}

// [Archive] <key>: a whole number from 1 to `most`; absent or empty keeps the default.
Status ReadCount(const IniDocument& doc, const std::string& file, const char* key, int most, int* value) {
  auto text = doc.Get("Archive", key);
  if (!text || text->empty()) return Status::Ok();
  char* end = nullptr;
  const long count = std::strtol(text->c_str(), &end, 10);
  // Trailing text as in "12x" leaves `end` on the 'x', and text without digits leaves it at the
  // start. A number too large for long is clamped by strtol and still exceeds `most`, so the
  // narrowing to int below loses nothing.
  if (end == nullptr || *end != '\0' || count < 1 || count > most) {
    return Status::Error(file + ": [Archive] " + key + "=" + *text + " is not a number from 1 to " +
                         std::to_string(most));
  }
  *value = static_cast<int>(count);
  return Status::Ok();
}

// [Archive] <key>: yes or no; absent or empty keeps the default.
Status ReadYesNo(const IniDocument& doc, const std::string& file, const char* key, bool* value) {
  auto text = doc.Get("Archive", key);
  if (!text || text->empty()) return Status::Ok();
  if (EqualsNoCase(*text, "yes") || EqualsNoCase(*text, "no")) {
    *value = EqualsNoCase(*text, "yes");
    return Status::Ok();
  }
  return Status::Error(file + ": [Archive] " + key + "=" + *text + " is neither yes nor no");
}

}  // namespace

// A path from XFRCONT_HOST or XDG_CONFIG_HOME is returned without checking that the file exists,
// so a mistaken one shows up as an error in LoadHostSettings. Only the file under HOME is checked,
// and passed over for the one in /etc when missing. Variables set to nothing count as unset.
std::string HostSettingsPath() {
  if (const char* v = std::getenv("XFRCONT_HOST"); v != nullptr && *v != '\0') return v;
  if (const char* v = std::getenv("XDG_CONFIG_HOME"); v != nullptr && *v != '\0') {
    return std::string(v) + "/xfrcont/host.ini";
  }
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    std::string candidate = std::string(home) + "/.config/xfrcont/host.ini";
    if (access(candidate.c_str(), F_OK) == 0) return candidate;
  }
  return "/etc/xfrcont/host.ini";
}

Status LoadHostSettings(const std::string& file, HostSettings* out) {
  std::string text;
  Status st = ReadWholeFile(file, &text);
  if (!st.ok()) return Status::Error("host settings unreadable: " + st.message());
  IniDocument doc;
  st = IniDocument::ParseStrict(text, file, &doc);
  if (!st.ok()) return Status::Error("host settings: " + st.message());

  HostSettings settings;
  settings.file = file;
  const std::string base = FolderOf(file);
  for (const auto& [key, value] : doc.Entries("Drives")) {
    // The cast matters: isalpha is undefined for a negative char, which a byte above 127 can be.
    if (key.size() != 1 || !std::isalpha(static_cast<unsigned char>(key[0]))) {
      return Status::Error(file + ": [Drives] key \"" + key + "\" is not a drive letter");
    }
    if (value.empty()) return Status::Error(file + ": [Drives] " + key + " has no folder");
    // A relative folder starts from the settings file's folder, not the working directory:
    // "D=studio" in /etc/xfrcont/host.ini means /etc/xfrcont/studio.
    settings.drives.Set(key[0], Absolute(base, value));
  }
  if (auto printer = doc.Get("System", "DefaultPrinter"); printer && !printer->empty()) {
    settings.default_printer = *printer;
  }
  settings.open_command = doc.Get("System", "OpenCommand").value_or("");
  if (auto cwd = doc.Get("System", "CurrentDirectory"); cwd && !cwd->empty()) {
    settings.current_directory = *cwd;
  } else {
    char buf[PATH_MAX];
    if (getcwd(buf, sizeof buf) != nullptr) {
      std::string windows;
      // When the working directory lies under no mapped drive, the default of HostSettings stays
      // and the load goes on.
      if (settings.drives.ToWindows(buf, &windows).ok()) settings.current_directory = windows;
    }
  }
  settings.registry_file = Absolute(base, doc.Get("Registry", "File").value_or(""));
  settings.message_log = Absolute(base, doc.Get("Messages", "Log").value_or(""));
  for (const auto& [key, value] : doc.Entries("Messages")) {
    // The section also holds other keys, such as Log, which are passed over. The length test asks
    // for at least one character after the dot.
    if (key.size() > 7 && EqualsNoCase(key.substr(0, 7), "Answer.")) {
      char* end = nullptr;
      long number = std::strtol(key.c_str() + 7, &end, 10);
      long answer = std::strtol(value.c_str(), nullptr, 10);
      // "Answer.12=6" stores 6 under 12. A value without a number reads as 0 and is refused here.
      if (end == nullptr || *end != '\0' || answer <= 0) {
        return Status::Error(file + ": [Messages] " + key + "=" + value + " is not Answer.<number>=<answer code>");
      }
      settings.answers[number] = static_cast<int>(answer);
    }
  }
  // Each further read runs only while the ones before it succeeded, so the first error is the one
  // reported.
  Status counted = ReadCount(doc, file, "Workers", kMostArchiveWorkers, &settings.archive_workers);
  if (counted.ok()) counted = ReadCount(doc, file, "FailuresToStop", kMostFailuresToStop, &settings.failures_to_stop);
  if (counted.ok()) counted = ReadCount(doc, file, "KeepRuns", kMostKeepRuns, &settings.keep_runs);
  if (counted.ok()) counted = ReadYesNo(doc, file, "BackupBeforeRun", &settings.backup_before_run);
  if (!counted.ok()) return counted;
  *out = std::move(settings);
  return Status::Ok();
}

}  // namespace xfr::platform
