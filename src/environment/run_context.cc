#include "environment/run_context.h"

namespace xfr {

std::string RunSettings::ArchiveFolder(const std::string& drive, const std::string& number) const {
  std::string folder = ArchiveFolderTemplate;
  size_t at = folder.find("xxx");
  // The number is written over the three x's: a shorter one leaves the rest, a longer one is cut.
  const std::string written = number.empty() ? "001" : number.substr(0, 3);
  if (at != std::string::npos) folder.replace(at, written.size(), written);
  return drive + folder;
}

void CurrentUser::SetDrive(const std::string& drive) {
  Drive = (drive + "  ").substr(0, 2);
}

}  // namespace xfr
