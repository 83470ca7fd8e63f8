#pragma once
// Test support for the record model: an installation folder D:\STUDIO\2022\740-2022 on a TestEnvironment,
// with a message catalogue whose texts show their number and parameters ("[90042] g_aTree NRTABIDX|0"), and
// a small pair of definition sets written with the program's own writer.

#include <string>

#include <gtest/gtest.h>

#include "environment/run_context.h"
#include "records/definition_set.h"
#include "records/record_model.h"
#include "records/table_definitions.h"
#include "support/test_environment.h"

namespace xfr::testing {

struct RecordsFixture {
  RecordsFixture();

  // Writes the set into the installation folder.
  void Write(const records::DefinitionSet& set);
  // Writes Set740() and SetTco().
  void WriteBoth();
  // LoadFieldVectors and LoadTableDefinitions of "740" and then "TCO", as the driver does.
  void LoadBoth(records::TableDefinitions& definitions);
  // How many times message `number` was shown so far, and the last text shown with it.
  int Count(int number) const;
  std::string Last(int number) const;

  TestEnvironment t;
  RunSettings settings;        // ProgramDrive and DataDrive "D:", RootFolder "STUDIO"
  std::string folder_windows;  // "D:\STUDIO\2022\740-2022\"
  std::string folder_host;
};

// One field of a field vector.
records::FieldDef Field(int ip, int type_code, int length, int decimals, int position);
// A table of a file with parent, record length and DEF flags (no fields), and a file with its keys.
records::TableDef Table(int id, int file, int padre, int len, int def);
records::FileDef File(int id, std::string name, int reclen, std::vector<records::KeyDef> keys);
// A key of segments given as (POS, LEN) pairs, numbered from 1.
records::KeyDef Key(int id, std::initializer_list<std::pair<int, int>> segments);

// What the archive's SetNextMovementNumber does, over the keys 1 of the stored records of table t: t
// becomes the current table and gets the number after the highest of the return's keys (those with the
// current key prefix). False (nothing set) when t's key has no movement part.
bool SetNextMovementFromKeys(records::TableAreas& areas, int16_t t, const std::vector<std::string>& keys);
// What the archive's read by key k does over stored records of table t, each (position, record): the first
// whose key k is `key` is loaded into t's area with its position; false, with the area cleared, when none
// is. The current table is restored.
bool LoadRowWithKey(records::TableAreas& areas, int16_t t, int16_t k, const std::string& key,
                    const std::vector<std::pair<std::string, std::string>>& rows);

// The sets used by the record-model tests:
//  740: file 1 (key 1: POS 2 LEN 4), file 35 (key 1: 4, 3, 4 from POS 2; key 2: POS 20 LEN 6), file 18
//       (POS 1 LEN 3), file 141 (key 1: 4 + 4 from POS 2); tables 1 (file 1, LEN 20), 2 (file 1), 35
//       (file 35, PADRE 1, DEF 6, LEN 60, the typed fields below), 48, 40, 44 (PADRE 1, DEF 2, in that
//       order; 40 ID_RACC "RX1", 44 ID_RACC empty), 23/25/26/27 (DEF 4/8/12/2), 12 (file 141, DEF 2),
//       11 (file 141, DEF 2, ID_RACC "ABC"), 19 (file 18); combos 035007, 035008 and 001003.
//  Fields of table 35: 1 text 10 at 0; 2 int16 at 20; 3 int32 at 24; 4 single (2 decimals) at 32;
//       5 double (2 decimals) at 40; 6 date 8 at 56; 7 coded int16 (type 106) at 72; 8 coded text 2 (type
//       101) at 76; 9 double rounded (28) at 80; 10 unknown type 3 at 96; 11 length 0 at 98;
//       12 int16 at 100 (no combo list).
//  TCO: file 801; tables 801 (LEN 30, fields 1 text 10 at 0, 2 int16 at 20), 802 (text table, LEN 30),
//       819; combos 801002 and 012001.
records::DefinitionSet Set740();
records::DefinitionSet SetTco();

// A test with both sets written and loaded and the areas created. The combo check's debug switch is
// `debug` (asked `debug_asked` times).
class LoadedRecordsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    f_.WriteBoth();
    f_.LoadBoth(model_.definitions);
    model_.areas.CreateAreas();
  }
  RecordsFixture f_;
  bool debug_ = false;
  int debug_asked_ = 0;
  records::RecordModel model_{*f_.t.env, [this] {
                                ++debug_asked_;
                                return debug_;
                              }};
  records::TableDefinitions& defs_ = model_.definitions;
  records::ComboCheck& check_ = model_.combo_check;
  records::TableAreas& areas_ = model_.areas;
};

}  // namespace xfr::testing
