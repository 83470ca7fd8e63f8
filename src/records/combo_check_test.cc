#include "records/combo_check.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "records/binary_fields.h"
#include "records/table_areas.h"
#include "support/records_fixture.h"

namespace xfr::records {
namespace {

using testing::RecordsFixture;

using ComboTest = testing::LoadedRecordsTest;

TEST_F(ComboTest, ValueOutsideTheListBecomesTheFirstValueEvenWithoutDebugMessages) {
  areas_.Buffer(35).SetCampoComboString(8, 76, 2, false, "ZZ");
  EXPECT_EQ(areas_.Buffer(35).CampoString(76, 2), "AA");
  EXPECT_TRUE(areas_.Buffer(35).AreaUpd());
  areas_.Buffer(35).SetCampoComboString(8, 76, 2, false, "BB");
  EXPECT_EQ(areas_.Buffer(35).CampoString(76, 2), "BB");
  areas_.Buffer(35).SetCampoComboInteger(7, 72, 9);
  EXPECT_EQ(areas_.Buffer(35).CampoComboInteger(7, 72), 1);
  areas_.Buffer(35).SetCampoComboInteger(7, 72, 3);
  EXPECT_EQ(areas_.Buffer(35).CampoInteger(72), 3);
  EXPECT_EQ(f_.Count(90073), 0);
  EXPECT_EQ(f_.Count(90072), 0);
}

TEST_F(ComboTest, DebugMessagesNameTheRejectedValue) {
  debug_ = true;
  areas_.Buffer(35).SetCampoComboInteger(7, 72, 9);
  EXPECT_EQ(f_.Last(90073), "Tabella 35|035.CAMPO7|Campo 7|9");
  areas_.Buffer(35).SetCampoComboString(8, 76, 2, false, "Q");
  EXPECT_EQ(f_.Last(90073), "Tabella 35|035.CAMPO8|Campo 8|Q ");
  // A field without a list is left as it is, with 90072 unless the table skips it.
  areas_.Buffer(35).SetCampoComboInteger(12, 100, 44);
  EXPECT_EQ(areas_.Buffer(35).CampoInteger(100), 44);
  EXPECT_EQ(f_.Last(90072), "35|12");
  EXPECT_EQ(debug_asked_, 1);  // the switch is read once per run
}

TEST_F(ComboTest, ChecksThatLeaveTheValue) {
  debug_ = true;
  // DisableCheck other than "0".
  EXPECT_EQ(check_.Apply(1, 3, "Y"), "Y");
  // A table that does not exist (NRTABIDX 0): no check at all.
  EXPECT_EQ(check_.Apply(3, 1, "Q"), "Q");
  EXPECT_EQ(f_.Count(90072), 0);
  EXPECT_EQ(f_.Count(90073), 0);
  // The check of the field-number writes goes through the same list.
  areas_.SetFieldText(35, 8, "ZZ");
  EXPECT_EQ(areas_.Buffer(35).CampoString(76, 2), "AA");
  EXPECT_EQ(f_.Count(90073), 1);
}

TEST(DebugSwitch, CaptureFileThenOptionsFile) {
  struct Case {
    const char* capture;  // content of C:\WINDOWS\fnvcapture.ini, nullptr: none
    const char* options;  // content of the options file, nullptr: none
    const char* program_key;
    bool enabled;
  } cases[] = {
      {nullptr, nullptr, "XFRCONT", false},
      {"[Ambiente]\r\nprogramma=X\r\n", nullptr, "XFRCONT", true},
      {"[Ambiente]\r\nprogramma=\r\n", "[OPTIONS]\r\nAbilitaMessaggiDebug=1\r\n", "XFRCONT", true},
      {nullptr, "[OPTIONS]\r\nAbilitaMessaggiDebug=0\r\n", "XFRCONT", false},
      {nullptr, "[OPTIONS]\r\nAbilitaMessaggiDebug=\r\n", "XFRCONT", false},
      {nullptr, "[OPTIONS]\r\nAbilitaMessaggiDebug=S\r\n", "7402022", false},  // looked up on C: instead
  };
  for (const Case& c : cases) {
    RecordsFixture f;
    if (c.capture != nullptr) {
      std::filesystem::create_directories(f.t.Drive('C') + "/WINDOWS");
      testing::WriteFile(f.t.Drive('C') + "/WINDOWS/fnvcapture.ini", c.capture);
    }
    if (c.options != nullptr) testing::WriteFile(f.t.Drive('D') + "/STUDIO/Options.ini", c.options);
    EXPECT_EQ(DebugMessagesEnabled(*f.t.env, f.settings, c.program_key), c.enabled)
        << (c.capture ? c.capture : "-") << " / " << (c.options ? c.options : "-") << " / " << c.program_key;
  }
  RecordsFixture f;
  testing::WriteFile(f.t.Drive('C') + "/Options.ini", "[OPTIONS]\r\nAbilitaMessaggiDebug=1\r\n");
  EXPECT_TRUE(DebugMessagesEnabled(*f.t.env, f.settings, "7402022"));
  EXPECT_FALSE(DebugMessagesEnabled(*f.t.env, f.settings, "XFRCONT"));
}

}  // namespace
}  // namespace xfr::records
