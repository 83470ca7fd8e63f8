/*
 * Follows one host form through writes before loading, a load, a repeated load, an unload and a
 * new load, checking through two accessors what is kept and what is lost.
 */
#include "components/form_state/form_state.h"

#include <gtest/gtest.h>

namespace xfr {
namespace {

TEST(ClsFrm, KeepsTheStateOnTheHostFormFromLoadToUnload) {
  FrmRidotto host;
  ClsFrm frm(host);
  // These writes find no control and vanish; they are not held back for the later Load, so the
  // reads below give the defaults.
  frm.SetBufState(2);
  frm.AddColTabDb("001");
  EXPECT_EQ(frm.BufState(), 0) << "nothing is kept before the form is loaded";
  EXPECT_TRUE(frm.ColTabDb().empty());

  host.Load();
  ASSERT_NE(host.MyForm(), nullptr);
  frm.SetBufState(1);
  frm.SetWriteLockPrg(true);
  frm.SetMdiChild(true);
  frm.SetModal(true);
  for (const char* table : {"001", "012", "019"}) frm.AddColTabDb(table);
  // ClsFrm only reads this collection, so the test fills it through the control itself.
  host.MyForm()->ColMemoValue().push_back("memo");

  ClsFrm other(host);  // a second accessor sees the same state
  EXPECT_EQ(other.BufState(), 1);
  EXPECT_TRUE(other.WriteLockPrg());
  EXPECT_TRUE(other.MdiChild());
  EXPECT_TRUE(other.Modal());
  EXPECT_EQ(other.ColTabDb(), (std::vector<std::string>{"001", "012", "019"}));
  EXPECT_EQ(other.ColMemoValue(), std::vector<std::string>{"memo"});
  EXPECT_TRUE(other.ColTxtEditorValue().empty());

  host.Load();  // loading again keeps the state
  EXPECT_EQ(frm.BufState(), 1);
  other.ClearColTabDb();
  EXPECT_TRUE(frm.ColTabDb().empty());
  EXPECT_EQ(frm.BufState(), 1) << "clearing the list leaves the rest";

  host.Unload();
  EXPECT_EQ(host.MyForm(), nullptr);
  EXPECT_EQ(frm.BufState(), 0);
  EXPECT_FALSE(frm.WriteLockPrg());
  // The earlier control is gone, so neither the BufState of 1 nor the "memo" item may reappear.
  host.Load();
  EXPECT_EQ(frm.BufState(), 0) << "a new load starts from a fresh state";
  EXPECT_TRUE(frm.ColMemoValue().empty());
}

}  // namespace
}  // namespace xfr
