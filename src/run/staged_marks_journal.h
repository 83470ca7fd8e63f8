#pragma once
// The journal of staged mark files kept in the archive database, inside each record's unit of work.

#include "archive/record_operations.h"
#include "sections/business/staged_marks.h"

namespace xfr {

class ArchiveStagedMarks : public sections::StagedMarksJournal {
 public:
  explicit ArchiveStagedMarks(archive::RecordOperations& archive) : archive_(archive) {}

  bool Record(const sections::StagedMark& mark) override;
  std::vector<sections::StagedMark> Pending(const std::string& target) override;
  void Forget(const std::string& staged) override;

 private:
  // The archive's backend once the component is open; nullptr before.
  archive_db::ArchiveBackend* Backend();

  archive::RecordOperations& archive_;
};

}  // namespace xfr
