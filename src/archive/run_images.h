#pragma once
// The undo images of the archive: one row per committed unit of a run (its run, its order in the run, its
// return and the encoded UnitImages), written in the unit's own transaction and kept for the latest runs.

#include <cstdint>
#include <string>
#include <vector>

#include "components/archive_db/backend.h"

namespace xfr::archive {

struct StoredUnit {
  int64_t run = 0, unit = 0, return_number = 0;
  std::string images;  // as EncodeUnitImages made them
};

class RunImages {
 public:
  explicit RunImages(archive_db::ArchiveBackend& backend) : backend_(backend) {}

  // Makes the table when missing (outside any unit: at a run's start).
  archive_db::BackendCode Ensure();
  // Stores a unit's images after the run's earlier units of the same return, inside the current transaction.
  archive_db::BackendCode Store(int64_t run, int64_t return_number, const std::string& images);
  // Drops the images of every run numbered below `first_kept`; `dropped` the units dropped.
  archive_db::BackendCode DropBefore(int64_t first_kept, int64_t* dropped);
  // The units of a run, in their order; none when the run's images are gone.
  archive_db::BackendCode Units(int64_t run, std::vector<StoredUnit>* units);
  const std::string& error() const { return error_; }

 private:
  archive_db::BackendCode Failed(archive_db::BackendCode code, const char* what);

  archive_db::ArchiveBackend& backend_;
  std::string error_;
};

}  // namespace xfr::archive
