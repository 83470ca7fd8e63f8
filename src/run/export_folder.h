#pragma once
// The folder of the accounting export on this machine. Offices copy the export from Windows shares, where
// a name is found whatever its case: the folder's path and its input files are looked up that way.

#include <string>

#include "platform/status.h"

namespace xfr {

class Environment;

// The host folder of a Windows-form folder ("E:\EXPORT\"), each part of its path found whatever its case.
// Not ok, naming the reason, when the drive is not mapped or a part of the path is not a folder there.
Status FindExportFolder(const Environment& env, const std::string& windows_folder, std::string* host_folder);

// The host path of an input file of the folder (a name without extension, found whatever its case);
// empty when the folder cannot be found or lacks the file.
std::string FindInputFile(const Environment& env, const std::string& windows_folder, const std::string& name);

// Whether the folder can be reached and holds at least one of the fifteen input files (with or without an
// extension: a name with one is the report's concern). When not, a message names the folder as the run
// understood it and where it was looked for; nothing of the export can then be transferred.
bool ExportFolderHoldsInput(Environment& env, const std::string& windows_folder);

}  // namespace xfr
