/*
 * Gathers the current unit's record images, adds one for the return's mark file when prepared
 * marks will change it, and stores them encoded under the run and return numbers.
 */
#include "run/unit_undo_images.h"

#include "archive/run_images.h"
#include "archive/unit_images.h"
#include "run/transfer.h"

namespace xfr {

bool KeepUnitImages(Transfer& t, bool marks_land, std::string* problem) {
  if (t.run_number == 0 || t.settings.Preview) return true;
  std::vector<archive::UnitImage> images = t.changes->Images();
  if (t.marks_pending && marks_land) {
    const std::string& before = t.marks->LoadedMarksText();
    // Marks that write nothing (see Marks::PrepareMarks) change no file.
    if (const std::string& after = t.marks->PreparedMarksText(); !after.empty()) {
      images.push_back({archive::ImageKind::kMarks, 0, 0, t.marks->MarkFilePath(), archive::DiffImages(before, after)});
    }
  }
  // A unit with nothing to keep succeeds before the component is looked at, so an archive that is
  // not open fails only a unit that has images.
  if (images.empty()) return true;
  archive_db::clsBtrv* component = t.archive->component();
  if (!component || !component->initialized()) {
    *problem = "the archive is not open";
    return false;
  }
  archive::RunImages store(component->backend());
  if (store.Store(t.run_number, t.record.CurrentDeclarationNumber, archive::EncodeUnitImages(images)) ==
      archive_db::BackendCode::kOk) {
    return true;
  }
  *problem = store.error();
  return false;
}

}  // namespace xfr
