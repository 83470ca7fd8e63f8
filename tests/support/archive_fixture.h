#pragma once
// Test support for the archive layer: an installation on a TestEnvironment with a small definition set,
// field texts naming a few columns, a message catalogue whose texts show their parameters, the table areas
// and the record operations over a real SQLite archive.

#include <memory>
#include <set>
#include <string>

#include "archive/operation_locks.h"
#include "archive/record_operations.h"
#include "records/definition_set.h"
#include "records/table_areas.h"
#include "records/table_definitions.h"
#include "support/test_environment.h"

namespace xfr::archive::testing {

// Grants every lock unless told otherwise, and remembers what it was asked.
class GrantingLocks : public OperationLocks {
 public:
  bool TakeOperationLock(const std::string& identity, int32_t, int32_t, const std::string&) override {
    taken.insert(identity);
    return !refuse;
  }
  bool ReleaseOperationLock(const std::string& identity, int32_t, int32_t, const std::string&) override {
    released.insert(identity);
    return !refuse_release;
  }
  bool refuse = false;
  bool refuse_release = false;
  std::set<std::string> taken, released;
};

// The set: file 1 (returns: key 1 = number at 1-4; key 2 = name at 5-14, case-insensitive, duplicates),
// file 35 (key 1 = parent 1-4, table code 5-7, movement 8-11) holding tables 35 and 40 (DEF 6), file 88
// (control records, key 1 = parent 1-4), files 90-94 of the other folder kinds, file 95 (PATH 74A: the
// previous year's table 299, LEN 10) (key 1 = characters 1-4).
// Table 1 (LEN 60): 1 KeyDic text 4 @0, 2 KeyCodFis text 10 @8, 3 TipoDich int16 @28, 4 text 24 @32,
// 5-16 text 1 @80-102, 17 coded int16 @104, 18 int16 @108, 19 text 4 @112.
// Table 35 (LEN 30): 1 text 4 @0, 2 text 3 @8, 3 text 4 @14, 4 Importo double @22, 5 text 11 @38.
// Table 88 (LEN 20): 1 ChiavePadre text 4 @0, 2 PronSta text 2 @8, 3 text 1 @12 (closed mark), 4 text 13 @14.
records::DefinitionSet SampleSet();

struct ArchiveFixture {
  // The installation with the definition set `set` (the sample set by default).
  explicit ArchiveFixture(const records::DefinitionSet& set = SampleSet());
  ~ArchiveFixture();

  // How many times message `number` was shown, and the text of the last one.
  int Count(int number) const;
  std::string Last(int number) const;
  // Writes a record of table t through the record operations (t becomes current).
  int16_t Insert(int16_t t, const std::string& record);
  // A second component on the same database file (another workstation).
  std::unique_ptr<archive_db::clsBtrv> OtherConnection();

  xfr::testing::TestEnvironment t;
  RunSettings settings;
  RunFlags flags;
  std::string folder_host;  // the installation folder D:\STUDIO\2022\740-2022
  std::unique_ptr<records::TableDefinitions> definitions;
  std::unique_ptr<records::TableAreas> areas;
  GrantingLocks locks;
  std::unique_ptr<RecordOperations> ops;
};

}  // namespace xfr::archive::testing
