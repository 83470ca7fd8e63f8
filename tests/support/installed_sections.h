#pragma once
// Test and benchmark support for the section transfers as a run binds them: the installation's compiled
// table definitions and message catalogue in D:\STUDIO\2022\740-2022, the areas with upper-case and
// no-write-of-zero on, return "0012" kept by the in-memory MemoryArchive, the real marks of imported fields
// (mark files in ARCHIVI\001) with the force-data merge installed, and the real epilogue routines. The
// negative-amount lines go to a real report in the temporary folder, naming the fields by the
// installation's field texts (data/fields/TABTRAK.XML). The clock stands at 5 March 2022, 09:07:03.

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "environment/run_context.h"
#include "records/table_areas.h"
#include "records/table_definitions.h"
#include "report/transfer_report.h"
#include "sections/business/business_section.h"
#include "sections/business/marks.h"
#include "sections/return/business_binding.h"
#include "support/return_fixture.h"
#include "support/test_environment.h"

namespace xfr::testing {

struct InstalledSections {
  InstalledSections();

  // One input record as the driver runs it: its text into the input table's area (blank-padded), a new
  // control record, the marks opened, the transfer under the in-transfer flag, the marks saved. Gives
  // what the transfer gave.
  bool Run(int16_t input_table, const std::string& input,
           const std::function<bool(sections::SectionContext&)>& transfer);
  // The host path of the return's mark file.
  std::string MarkFile() const;
  // The archive's record of table t (or a new empty one), read into t's cleared area.
  records::ClsRs& Stored(int16_t t);
  // Changes the stored record of table t as a user would in the return's editor; t's area ends cleared.
  void EditByHand(int16_t t, const std::function<void(records::ClsRs&)>& edit);
  // The control record's characters as the transfer left them.
  std::string Control(int position, int length = 1);
  // The lines written to the report so far (without their line ends).
  std::vector<std::string> ReportLines();

  TestEnvironment t;
  RunSettings settings;
  RunFlags flags;
  RecordContext record;
  records::TableDefinitions definitions{*t.env};
  records::TableAreas areas{*t.env, definitions};
  MemoryArchive archive{areas};
  sections::Marks marks;
  sections::ReturnClock clock = [] { return platform::LocalTime{2022, 3, 5, 9, 7, 3}; };
  sections::BusinessSectionServices services{areas, archive, marks, flags, record, clock};
  sections::SectionContext context{areas, flags, services, clock};
  TransferReport report;
  std::map<std::pair<int, int>, std::string> field_texts;  // (table, field) -> text of TABTRAK.XML
  bool marks_saved = false;
};

}  // namespace xfr::testing
