#pragma once
// Test support for the sections that keep several rows per return (RS rows, AC buildings and suppliers):
// the installation's compiled definitions, return "0012" in a real SQLite archive reached through the
// record operations, the record write with its pre-write routine and the form state's buffer group, the
// real marks and epilogue routines. The clock stands at 5 March 2022, 09:07:03.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "archive/record_operations.h"
#include "archive/record_write.h"
#include "components/form_state/form_state.h"
#include "sections/business/business_section.h"
#include "sections/business/marks.h"
#include "sections/return/archive_records.h"
#include "sections/return/business_binding.h"
#include "support/archive_fixture.h"
#include "support/return_fixture.h"

namespace xfr::testing {

struct ArchivedSections {
  ArchivedSections();
  ~ArchivedSections();

  // One input record as the driver runs it: its text (blank-padded) into the input table's area, a fresh
  // control record, the marks opened, the transfer under the in-transfer flag, the marks saved.
  void Run(int16_t input_table, const std::string& input, const std::function<void(sections::SectionContext&)>& transfer);
  // Every record of table t of the return, in key order and, within one key, in the order inserted.
  std::vector<std::string> Rows(int16_t t);
  // A record of table t stored as a user's program would: `fill` sets its fields on a new record.
  void Store(int16_t t, const std::function<void(records::ClsRs&)>& fill);

  ReturnFixture f{true};
  archive::testing::GrantingLocks locks;
  std::unique_ptr<archive::RecordOperations> ops;
  FrmRidotto host;
  ClsFrm form{host};
  std::unique_ptr<archive::RecordWriter> writer;
  std::unique_ptr<sections::ArchiveSectionRecords> records;
  sections::Marks marks;
  sections::ReturnClock clock = [] { return platform::LocalTime{2022, 3, 5, 9, 7, 3}; };
  std::unique_ptr<sections::BusinessSectionServices> services;
  std::unique_ptr<sections::SectionContext> context;
};

// The characters of a record at a record-buffer position.
std::string At(const std::string& record, int position, int length);

}  // namespace xfr::testing
