#include "run/unit_undo_images.h"

#include "archive/run_images.h"
#include "archive/unit_images.h"
#include "run/transfer.h"

namespace xfr {

bool KeepUnitImages(Transfer& t, bool marks_land) {
  if (t.run_number == 0 || t.settings.Preview) return true;
  std::vector<archive::UnitImage> images = t.changes->Images();
  if (t.marks_pending && marks_land) {
    const std::string& before = t.marks->LoadedMarksText();
    const std::string after = t.marks->CurrentMarksText();
    // Marks that would write nothing (see Marks::PrepareMarks) change no file.
    if (!after.empty() && after != before) {
      images.push_back({archive::ImageKind::kMarks, 0, 0, t.marks->MarkFilePath(), archive::DiffImages(before, after)});
    }
  }
  if (images.empty()) return true;
  archive_db::clsBtrv* component = t.archive->component();
  if (!component || !component->initialized()) return false;
  archive::RunImages store(component->backend());
  return store.Store(t.run_number, t.record.CurrentDeclarationNumber, archive::EncodeUnitImages(images)) ==
         archive_db::BackendCode::kOk;
}

}  // namespace xfr
