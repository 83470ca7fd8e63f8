#pragma once
// Builds the run settings from the process's argument string.

#include <string>

#include "environment/run_context.h"

namespace xfr {

class Environment;

// Fills the settings from the argument string: fields, flags, drives, input folder, archive number, user
// number, call mode; then the paths from the installation's root folder in the registry. The user number
// goes to the current-user record, the quiet mode raises the archive-error suppression flag. Answers false
// (after the warning "Nel drive ... non è stata eseguita nessuna installazione del programma") when the
// registry holds no root folder for the data drive; the caller then goes to the exit sequence.
bool BuildRunSettings(Environment& env, const std::string& argument_string, RunSettings* settings,
                      CurrentUser* user, RunFlags* flags);

// The settings derived from the fields alone (steps before the registry lookup); for the tests and the
// tools that need the drives without an installation.
void DeriveFieldSettings(const std::string& argument_string, RunSettings* settings);

// A word past the nine fields that begins with "-" but is none of the switches as the line recognises
// them (" -ONLINE", " -ANTEPRIMA": a blank, a hyphen, upper case); empty when there is none. Such a word is
// a switch mistyped, and a run that ignored it would do what the caller did not want (a real import for a
// preview). Other text past the nine fields is ignored, as the splitting always did.
std::string MistypedSwitch(const std::string& argument_string);

// The paths of an installation with the given root folder.
void BuildPaths(const std::string& root_folder, RunSettings* settings);

inline constexpr const char* kRootPathKey = "SOFTWARE\\AutoSetupInfo_Unif\\InstalledProcInfo\\RootPath";
inline constexpr const char* kLocalMachine = "HKEY_LOCAL_MACHINE";

}  // namespace xfr
