#pragma once
// The mark files a unit of work staged, as the archive records them inside the unit's transaction. The new
// mark file of a record is written under a temporary name before the archive commits and renamed over the
// mark file after; a crash between the two leaves a committed unit whose marks are only in the staged file.
// The journal tells the next run which staged files belong to committed units, so that it finishes their
// rename (when the file is whole) instead of losing those marks.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace xfr::sections {

// One staged mark file; paths are Windows-form.
struct StagedMark {
  std::string staged;
  std::string target;
  std::string checksum;     // MarksChecksum of the staged content
  std::string workstation;  // of the writer
  int64_t pid = 0;          // of the writer
};

class StagedMarksJournal {
 public:
  virtual ~StagedMarksJournal() = default;
  // Records a staged file inside the archive's current unit of work; false when the archive refused.
  virtual bool Record(const StagedMark& mark) = 0;
  // The staged files recorded for a mark file, or for every mark file when `target` is empty.
  virtual std::vector<StagedMark> Pending(const std::string& target) = 0;
  // Drops the record of a staged file (inside the current unit of work, when one is open).
  virtual void Forget(const std::string& staged) = 0;
};

// A checksum of a staged file's content (length and 64-bit FNV-1a, in hexadecimal): a staged file cut
// short or overwritten does not match the one the unit recorded.
std::string MarksChecksum(std::string_view content);

}  // namespace xfr::sections
