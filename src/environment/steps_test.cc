/*
 * Records the steps in a trace string, whose letters show both which steps ran and in what order.
 */
#include "environment/steps.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace xfr {
namespace {

TEST(StepList, RunsInRankOrderOnceEvenWhenAStepFails) {
  std::string trace;
  StepList steps;
  steps.Add(30, "c", [&] { trace += "c"; });
  steps.Add(10, "a", [&] { trace += "a"; });
  steps.Add(20, "b", [&] {
    trace += "b";
    throw std::runtime_error("fails");
  });
  // Registered last but of rank 10, so it runs right after "a"; the throwing "b" must not stop
  // "c".
  steps.Add(10, "a2", [&] { trace += "A"; });
  steps.Run();
  steps.Run();
  EXPECT_EQ(trace, "aAbc");
}

TEST(StepList, ReplacesAndRemovesByName) {
  std::string trace;
  StepList steps;
  steps.Add(10, "x", [&] { trace += "1"; });
  steps.Add(10, "x", [&] { trace += "2"; });
  steps.Add(20, "y", [&] { trace += "y"; });
  steps.Remove("y");
  steps.Run();
  EXPECT_EQ(trace, "2");
}

}  // namespace
}  // namespace xfr
