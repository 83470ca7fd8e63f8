#include "environment/run_context.h"

namespace xfr {

std::string RunSettings::ArchiveFolder(const std::string& drive, const std::string& number) const {
  std::string folder = ArchiveFolderTemplate;
  size_t at = folder.find("xxx");
  if (at != std::string::npos) folder.replace(at, 3, number.empty() ? "001" : number);
  return drive + folder;
}

void CurrentUser::SetDrive(const std::string& drive) {
  Drive = (drive + "  ").substr(0, 2);
}

}  // namespace xfr
