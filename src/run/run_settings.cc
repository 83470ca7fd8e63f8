/*
 * Turns the argument string into run settings in two stages. Switches are cut out first and the
 * rest is split into numbered fields, which give the drives, folders, archive number and locking
 * mode; the data drive then selects the registry entry whose root folder completes the paths. The
 * field stage needs no environment and can run alone.
 */
#include "run/run_settings.h"

#include "environment/environment.h"
#include "environment/message_box.h"
#include "environment/settings_files.h"
#include "environment/text.h"
#include "platform/codepage.h"
#include "run/command_line.h"

namespace xfr {
namespace {

// The leading blank belongs to the switch: it is removed along with it, and a switch at the very
// start of the line is not recognised. The match is case-sensitive.
constexpr const char* kOnlineSwitch = " -ONLINE";
constexpr const char* kPreviewSwitch = " -ANTEPRIMA";

// Fields are used by index 1 to 9, index 0 being left alone, so this is also the highest index
// read below.
constexpr int16_t kFieldCount = 9;

// "C:\DATA" and "C" both give "C:"; an empty field gives ":" alone.
std::string DriveOf(const std::string& field) { return field.substr(0, 1) + ":"; }

// The line with every switch taken out, as the fields are split from it.
std::string WithoutSwitches(const std::string& argument_string, bool* online, bool* preview) {
  std::string line = argument_string;
  *online = line.find(kOnlineSwitch) != std::string::npos;
  if (*online) line = ReplaceAll(line, kOnlineSwitch, "");
  *preview = line.find(kPreviewSwitch) != std::string::npos;
  if (*preview) line = ReplaceAll(line, kPreviewSwitch, "");
  return line;
}

}  // namespace

// Returns the first word beyond the nine fields that starts with "-", or empty text if there is
// none. Known switches are already gone by then, so "-ANTEPRIM" is returned while "-ANTEPRIMA" is
// not.
std::string MistypedSwitch(const std::string& argument_string) {
  bool online = false, preview = false;
  const std::string rest = TextPastFields(WithoutSwitches(argument_string, &online, &preview), kFieldCount);
  size_t at = 0;
  while (at < rest.size()) {
    size_t end = rest.find(' ', at);
    if (end == std::string::npos) end = rest.size();
    if (rest[at] == '-') return rest.substr(at, end - at);
    // Steps over one blank; with doubled blanks the next word is empty and the loop simply moves
    // on.
    at = end + 1;
  }
  return "";
}

void DeriveFieldSettings(const std::string& argument_string, RunSettings* s) {
  std::string line = WithoutSwitches(argument_string, &s->Online, &s->Preview);

  int16_t count = 0;
  std::vector<std::string> fields;
  SplitCommandLine(&count, &fields, kFieldCount, line, line);
  s->fields = fields;

  s->ProgramDrive = DriveOf(fields[1]);
  // Padded so that the result always has two characters, even for an empty field.
  s->DataDrive = (DriveOf(fields[2]) + "  ").substr(0, 2);

  // "~" stands for a blank inside the folder: "C:\MY~DATA" gives drive "C" and folder "\MY DATA\".
  // The drive is kept without a colon here, unlike ProgramDrive and DataDrive.
  std::string field3 = ReplaceAll(fields[3], "~", " ");
  s->InputDrive = field3.substr(0, 1);
  size_t slash = field3.find('\\');
  // Without a backslash the folder is the drive's root. The folder always ends in a backslash, so
  // file names can be appended directly.
  s->InputFolder = slash == std::string::npos ? "\\" : field3.substr(slash);
  if (s->InputFolder.back() != '\\') s->InputFolder += "\\";

  double archive = NumericValue(fields[4]);
  // "7" becomes "0007" and then "007"; "0" and "1000" are out of range and fall back to "001".
  if (archive > 0 && archive <= 999) {
    std::string padded = "000" + fields[4];
    s->ArchiveNumber = padded.substr(padded.size() - 3);
  } else {
    s->ArchiveNumber = "001";
  }
  s->RfOption = fields[5];
  s->PrintReport = fields[6] == "1";
  s->LaunchTaxCalc = fields[7] == "1";
  s->UserNumber = ToInteger16(NumericValue(fields[8]));
  s->CallMode = NumericValue(fields[9]);

  // Returns are locked unless a case below lifts it. Online or call mode 2 means no locks and
  // quiet; call mode 1 lifts the locks only for a nonzero user. A nonzero user is quiet in every
  // mode, so user 5 in mode 0 is quiet but still locks.
  s->LockReturns = true;
  s->QuietMode = "0";
  if (s->Online || s->CallMode == 2) {
    s->LockReturns = false;
    s->QuietMode = "1";
  } else if (s->CallMode == 1 && s->UserNumber != 0) {
    s->LockReturns = false;
  }
  if (s->UserNumber != 0) s->QuietMode = "1";
}

void BuildPaths(const std::string& root_folder, RunSettings* s) {
  s->RootFolder = root_folder;
  // These paths carry no drive letter. All the later ones build on this one, so it has to be set
  // first.
  s->BasePath = "\\" + root_folder + "\\" + kTaxYear + "\\740-" + kTaxYear;
  s->ArchivePath = s->BasePath + "\\ARCHIVI";
  s->LogPath = s->ArchivePath + "\\LOG";
  s->ElabPath = s->ArchivePath + "\\ELAB";
  s->TmpPath = s->ArchivePath + "\\TMP";
  s->CfgPath = s->ArchivePath + "\\CFG";
  s->ArchiveFolderTemplate = s->ArchivePath + "\\xxx";
}

bool BuildRunSettings(Environment& env, const std::string& argument_string, RunSettings* settings,
                      CurrentUser* user, RunFlags* flags) {
  // Has to come first, since the registry lookup below needs DataDrive. When that finds no root
  // folder, the caller gets false with the fields filled in but no paths built.
  DeriveFieldSettings(argument_string, settings);
  user->SetDrive(settings->DataDrive);
  user->Number = settings->UserNumber;

  std::string root = RegistryText(ReadRegistry(env, kLocalMachine, kRootPathKey, settings->DataDrive));
  if (root.empty()) {
    env.box().Show(platform::Utf8ToCp1252("Nel drive " + settings->DataDrive +
                                          " non è stata eseguita nessuna installazione del programma"),
                   kIconWarning, 0);
    return false;
  }
  BuildPaths(root, settings);
  // Only ever switches the flag on; a run that is not quiet leaves the caller's value as it was.
  if (settings->quiet()) flags->SuppressArchiveErrors = true;
  return true;
}

}  // namespace xfr
