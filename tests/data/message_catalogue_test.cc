// The shipped message catalogue, read with the program's own loader: every number the program raises is
// there, each text uses exactly the values its caller passes, and only the chosen conditions end a run.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "environment/environment.h"
#include "environment/message_box.h"
#include "environment/messages.h"
#include "support/test_environment.h"

namespace xfr {
namespace {

struct Expected {
  int32_t id;
  int values;  // how many replacements the callers pass (%1 .. %values)
};

// Every catalogue message the program raises, with the number of values its callers hand over.
constexpr Expected kRaised[] = {
    {755, 2},   {90001, 1}, {90004, 1}, {90005, 0}, {90008, 2}, {90016, 3}, {90019, 1}, {90028, 1},
    {90034, 0}, {90042, 2}, {90043, 1}, {90044, 1}, {90045, 3}, {90055, 2}, {90063, 1}, {90067, 0},
    {90072, 2}, {90073, 4}, {95101, 0}, {95129, 1}, {95147, 1}, {95148, 0}, {95149, 2}, {95190, 1},
    {95193, 4}, {95197, 4}, {95199, 2}, {95201, 0}, {95202, 3}, {95205, 2}, {95213, 0}, {95256, 0},
};

// The conditions after which nothing sensible can continue: the archive cannot be read at all, or the
// field layouts cannot be loaded.
const std::set<int32_t> kFatal = {755, 90019};
// The questions, and the answer each caller acts on.
const std::set<int32_t> kQuestions = {90034, 95101};

class ShippedCatalogue : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = testing::SourceDir() + "/data/messages/MESSAGGI.XML";
    result_ = catalogue_.Load(path_);
    ASSERT_TRUE(result_.opened) << path_;
  }
  std::string path_;
  MessageCatalogue catalogue_;
  MessageCatalogue::LoadResult result_;
};

TEST_F(ShippedCatalogue, HoldsEveryRaisedNumberOnceAndNothingElse) {
  EXPECT_TRUE(result_.duplicates.empty()) << "first duplicate: " << result_.duplicates.front();
  for (const Expected& e : kRaised) EXPECT_NE(catalogue_.Find(e.id), nullptr) << "missing " << e.id;
  EXPECT_EQ(catalogue_.size(), std::size(kRaised));
  EXPECT_EQ(catalogue_.Find(0), nullptr) << "an entry with a non-numeric Id";
}

TEST_F(ShippedCatalogue, TextsUseExactlyThePassedValues) {
  for (const Expected& e : kRaised) {
    const ClsMsg* msg = catalogue_.Find(e.id);
    if (msg == nullptr) continue;
    EXPECT_FALSE(msg->Msg.empty()) << e.id;
    for (int i = 1; i <= 5; ++i) {
      bool used = msg->Msg.find("%" + std::to_string(i)) != std::string::npos;
      EXPECT_EQ(used, i <= e.values) << "message " << e.id << " placeholder %" << i;
    }
    EXPECT_EQ(msg->Msg.find("%6"), std::string::npos) << e.id;
  }
}

TEST_F(ShippedCatalogue, StylesEndTheRunOnlyWhereChosen) {
  for (const Expected& e : kRaised) {
    const ClsMsg* msg = catalogue_.Find(e.id);
    if (msg == nullptr) continue;
    int buttons = msg->Buttons & 0xF;
    int icon = msg->Buttons & 0xF0;
    EXPECT_EQ(msg->Buttons == kIconError, kFatal.count(e.id) == 1) << e.id << " style " << msg->Buttons;
    if (kQuestions.count(e.id) != 0) {
      EXPECT_EQ(buttons, kStyleYesNo) << e.id;
      EXPECT_EQ(icon, kIconQuestion) << e.id;
    } else {
      EXPECT_EQ(buttons, kStyleOk) << e.id << ": only the questions have more than an OK button";
      EXPECT_NE(msg->Buttons, -2) << e.id << ": no caller chooses its own style";
    }
  }
}

TEST(ShippedCatalogueDisplay, ValuesReachTheBoxInWindows1252AndFatalOnesShutDown) {
  testing::TestEnvironment t;
  testing::WriteFile(t.Drive('C') + "/MESSAGGI.XML",
                     testing::ReadFile(testing::SourceDir() + "/data/messages/MESSAGGI.XML"));
  LoadMessageCatalogue(*t.env, "C:\\MESSAGGI.XML");
  ShowMessage(*t.env, 95205, "5 Accesso negato", "D:\\STUDIO\\X");
  const std::string& text = t.env->box().last_text();
  EXPECT_NE(text.find("D:\\STUDIO\\X"), std::string::npos);
  EXPECT_NE(text.find("5 Accesso negato"), std::string::npos);
  ShowMessage(*t.env, 95148);
  EXPECT_NE(t.env->box().last_text().find("pu\xF2"), std::string::npos) << "accented letters in Windows-1252";
  EXPECT_FALSE(t.env->shut_down());
  EXPECT_THROW(ShowMessage(*t.env, 755, "2022"), testing::FatalExit);
}

}  // namespace
}  // namespace xfr
