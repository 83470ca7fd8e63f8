#include <gtest/gtest.h>

#include "sample/table_layout.h"
#include "sections/return/front_page.h"
#include "support/temp_dir.h"

namespace xfr::sections {
namespace {

// Every position the front page reads or writes is a field of that length in the installation's table
// layouts, binary where it writes an integer and named by the field number it marks or checks.
TEST(FrontPageLayout, EveryFieldItUsesIsAFieldOfItsTable) {
  const std::string folder = testing::SourceDir() + "/data/definitions/";
  std::map<int16_t, sample::TableLayout> layouts;
  const std::vector<FrontPageField> fields = FrontPageFields();
  EXPECT_GT(fields.size(), 150u);
  for (const FrontPageField& f : fields) {
    if (layouts.count(f.table) == 0) {
      Status loaded = sample::LoadTableLayout(folder + (f.table >= 801 ? "TCO" : "740"), f.table, &layouts[f.table]);
      ASSERT_TRUE(loaded.ok()) << loaded.message();
    }
    const std::string where = "table " + std::to_string(f.table) + " position " + std::to_string(f.position);
    const sample::LayoutField* field = layouts[f.table].FieldAt(f.position);
    ASSERT_NE(field, nullptr) << where << ": no field starts there";
    EXPECT_EQ(field->length, f.length) << where;
    EXPECT_EQ(field->kind == sample::FieldKind::kBinary, f.integer) << where;
    if (f.field != 0) {
      EXPECT_EQ(field->ip, f.field) << where;
    }
  }
}

}  // namespace
}  // namespace xfr::sections
