#pragma once
// The archive's layout record: which version of the program laid the archive out or last changed its
// schema, and the schema level it left. A program opens an archive of its own level or an older one
// (bringing an older one up to its level in one transaction) and refuses a newer one untouched, so that
// an office that upgrades keeps its archive and a workstation left behind cannot damage it.

#include <string>

#include "components/archive_db/backend.h"

namespace xfr::archive_db {

// The level of the schema this program lays out. Raise it with every change of what an archive holds
// (tables, columns, their meaning), and add the step that brings the level before it up to it.
//   1: the layout record itself (archives laid out before it have none and count as level 0).
inline constexpr int kArchiveLayoutLevel = 1;

struct ArchiveLayout {
  std::string program_version;  // empty: the archive has no record (laid out before there was one)
  int level = 0;
};

struct LayoutCheck {
  enum class Outcome {
    kCurrent,   // the archive is of this program's level: nothing written
    kRecorded,  // an archive without tables yet: the record written with this program's version
    kUpgraded,  // an older archive brought up to this program's level (`found` is what it was)
    kNewer,     // laid out by a newer program: refused, nothing written
    kFailed,    // the record could not be read or written: the backend's LastError says why
  };
  Outcome outcome = Outcome::kFailed;
  ArchiveLayout found;  // as the archive held it before the check
  ArchiveLayout mine;   // this program's version and level
};

// Reads the archive's record and, when it is older than this program's level or missing, writes it (with
// the steps up to the level) in one transaction of its own. `program_version` is this program's.
LayoutCheck CheckArchiveLayout(ArchiveBackend& backend, const std::string& program_version);

// The user's texts of an upgrade and of a refusal, naming the archive as messages do.
std::string UpgradeText(const LayoutCheck& check, const std::string& archive_name);
std::string RefusalText(const LayoutCheck& check, const std::string& archive_name);

}  // namespace xfr::archive_db
