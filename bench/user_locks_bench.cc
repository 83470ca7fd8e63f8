// The cost of the locks every input record takes: an operation lock on its return and its release, and
// the question who holds a lock.

#include <benchmark/benchmark.h>

#include <string>

#include "components/user_mgmt/user_management.h"
#include "platform/process.h"
#include "support/temp_dir.h"
#include "support/user_data.h"

namespace {

struct Users {
  Users() {
    xfr::testing::WriteSampleUsers(dir.path());
    um.Initialize(dir.path(), "220740");
    um.Login("ROSSI", "segreta");
  }
  xfr::testing::TempDir dir;
  xfr::usermgmt::UserManagement um;
};

void BM_OperationLockAndRelease(benchmark::State& state) {
  Users users;
  long n = 0;
  for (auto _ : state) {
    std::string name = "7402022-001-" + std::to_string(n++ % 1000) + ".ope";
    benchmark::DoNotOptimize(users.um.LockOperation(name, xfr::platform::ProcessId()));
    benchmark::DoNotOptimize(users.um.UnlockOperation(name));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OperationLockAndRelease);

void BM_LockHolderName(benchmark::State& state) {
  Users users;
  users.um.LockOperation("7402022-001-0001.ope", xfr::platform::ProcessId());
  for (auto _ : state) benchmark::DoNotOptimize(users.um.GetLockUserName("7402022-001-0001.ope"));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LockHolderName);

}  // namespace

BENCHMARK_MAIN();
