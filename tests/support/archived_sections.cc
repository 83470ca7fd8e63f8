/*
 * Runs section transfers against a real archive and reads back the rows they stored. The
 * constructor builds a chain in which record operations feed the writer, the writer feeds the
 * section records, and these feed the services and the context handed to a transfer. All of them
 * work on the table areas of the one return fixture, so a helper that clears an area or changes
 * the current table affects whatever runs next.
 */
#include "support/archived_sections.h"

#include <gtest/gtest.h>

#include "records/record_keys.h"
#include "sections/return/pre_write.h"

namespace xfr::testing {

ArchivedSections::ArchivedSections()
    : marks(*f.t.env, f.settings, f.flags, f.areas,
            [] { return std::optional<sections::MarkFileEntry>(sections::MarkFileEntry{"D:", "\\STUDIO\\2022\\740-2022", std::nullopt}); }) {
  host.Load();
  f.settings.ArchivePath = f.settings.BasePath + "\\ARCHIVI";
  f.settings.ArchiveFolderTemplate = f.settings.ArchivePath + "\\xxx";
  f.settings.TmpPath = f.settings.BasePath + "\\TMP";
  f.settings.ArchiveNumber = "001";
  f.settings.UserNumber = 7;
  // From here on each object takes references to ones made earlier, so the order of construction
  // has to stay.
  ops = std::make_unique<archive::RecordOperations>(*f.t.env, f.settings, f.flags, f.areas, locks);
  ops->SetArchiveNumber("001");
  ops->SetProgramPathPrefix("D:");
  ops->CreateArchiveComponent();
  writer = std::make_unique<archive::RecordWriter>(*f.t.env, *ops, f.flags, form, sections::PreWrite);
  records = std::make_unique<sections::ArchiveSectionRecords>(*ops, *writer, f.flags);
  marks.SetMarkSource(sections::kMarkSourceAccounting);
  marks.InstallForceDataMerge();
  services = std::make_unique<sections::BusinessSectionServices>(f.areas, *records, marks, f.flags, f.record, clock);
  context = std::make_unique<sections::SectionContext>(f.areas, f.flags, *services, clock);
  f.record.DeclarationKind = 1;
  form.SetBufState(2);
}

ArchivedSections::~ArchivedSections() {
  ops->CloseAllFiles();
  ops->DisposeComponent();
}

void ArchivedSections::Run(int16_t input_table, const std::string& input,
                           const std::function<void(sections::SectionContext&)>& transfer) {
  std::string text = input;
  // Pads a short input with blanks to the table's length; an input longer than that is cut.
  text.resize(static_cast<size_t>(f.definitions.NRTABLEN(input_table)), ' ');
  f.areas.LoadRecord(input_table, text);
  f.areas.ClearArea(sections::kControlTable);
  f.areas.NewRecord(sections::kControlTable);
  marks.OpenMarks(true);
  f.flags.InTransfer = true;
  f.flags.RowRefused = false;
  transfer(*context);
  f.flags.InTransfer = false;
  EXPECT_TRUE(marks.SaveMarks());
}

std::vector<std::string> ArchivedSections::Rows(int16_t t) {
  const int16_t previous = f.areas.current_table();
  f.areas.ClearArea(t);
  f.areas.SetCurrentTable(t);
  std::vector<std::string> rows;
  // The scan starts at the return's own key and stops at the first key that does not begin with
  // it: with prefix "0012", a found key starting "0013" ends the loop. Any status other than 0
  // ends it too, so a read error looks like the end of the rows.
  const std::string prefix = f.areas.GetKeyPadre(kRootTable);
  std::string key = prefix, found, position;
  for (int16_t status = ops->GetGreaterOrEqual(position, 1, key, found);
       status == 0 && found.compare(0, prefix.size(), prefix) == 0; status = ops->GetNext(position, 1, key, found)) {
    rows.push_back(f.areas.GetRecord(t));
  }
  // The current table is put back, but what the area of t held before the call is lost.
  f.areas.ClearArea(t);
  f.areas.SetCurrentTable(previous);
  return rows;
}

// Leaves t as the current table with its area cleared; unlike Rows, it does not restore the
// previous table.
void ArchivedSections::Store(int16_t t, const std::function<void(records::ClsRs&)>& fill) {
  f.areas.ClearArea(t);
  f.areas.SetCurrentTable(t);
  f.areas.NewRecord(t);
  fill(f.areas.Buffer(t));
  records->WriteNewRecord(t);
  f.areas.ClearArea(t);
}

std::string At(const std::string& record, int position, int length) {
  // Two positions make one character: At(record, 8, 10) takes ten characters from index 4. A start
  // beyond the end of the record throws std::out_of_range.
  return record.substr(static_cast<size_t>(position / 2), static_cast<size_t>(length));
}

}  // namespace xfr::testing
