/*
 * Runs RecordWorkers with small lambdas in place of real record work, and checks output order, the
 * wait for earlier records, and how a fatal message on either side ends the run. The test's thread
 * plays the run's thread: it starts the workers, submits records and calls Finish, and the lines
 * it writes land in `captured_`. What the lambdas share with the test body is locked or atomic.
 */
#include "run/record_workers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "run/transfer.h"
#include "support/test_environment.h"

namespace xfr {
namespace {

// Records "<taxpayer>:<n>" of a few taxpayers, worked with random pauses so that workers finish out of order.
class RecordWorkersTest : public ::testing::Test {
 protected:
  RecordWorkersTest() : run_(*test_.env) { run_.report.CaptureInto(&captured_); }

  std::vector<std::string> Written() const {
    std::vector<std::string> texts;
    for (const ReportLine& line : captured_) texts.push_back(line.text);
    return texts;
  }

  static bool Ready(Transfer&) { return true; }

  testing::TestEnvironment test_;
  Transfer run_;
  std::vector<ReportLine> captured_;
  // A job keeps only a pointer to its file, so the file has to outlive the workers.
  const InputFile& file_ = kInputFiles[0];
};

TEST_F(RecordWorkersTest, LinesReachTheReportInInputOrderAndATaxpayerStaysWithOneWorker) {
  std::mutex mutex;
  std::map<std::string, const Transfer*> worker_of;  // taxpayer -> the worker that had its records
  std::map<std::string, int> last_of;                // taxpayer -> the last record number worked
  bool moved = false, out_of_order = false;
  // Declared after all that the lambda captures by reference: if an ASSERT returns early, the
  // destructor joins the threads while those locals still exist.
  RecordWorkers workers(run_, [&](Transfer& t, const InputFile&, const std::string& text, bool) {
    // One generator per worker thread, so drawing a pause needs no lock.
    static thread_local std::mt19937 random(std::hash<std::thread::id>{}(std::this_thread::get_id()));
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 400));
    const std::string taxpayer = text.substr(0, text.find(':'));
    const int n = std::stoi(text.substr(text.find(':') + 1));
    {
      std::lock_guard<std::mutex> lock(mutex);
      // emplace leaves an existing entry alone, so `at` names the first worker that had this
      // taxpayer.
      auto [at, added] = worker_of.emplace(taxpayer, &t);
      moved = moved || at->second != &t;
      out_of_order = out_of_order || (last_of.count(taxpayer) && last_of[taxpayer] > n);
      last_of[taxpayer] = n;
    }
    t.report.AppendLine(text);
    t.report.AppendLine(text + " again");
  });
  ASSERT_EQ(workers.Start(3, Ready), 3);
  std::vector<std::string> expected;
  // Three workers may have 96 records in hand (32 each), so Submit must write while the loop runs:
  // before record 299 is accepted, at least 204 are written.
  for (int n = 0; n < 300; ++n) {
    const std::string text = "T" + std::to_string(n % 17) + ":" + std::to_string(n);
    workers.Submit(file_, text, "T" + std::to_string(n % 17));
    expected.push_back(text);
    expected.push_back(text + " again");
  }
  workers.Finish();
  EXPECT_EQ(Written(), expected);
  EXPECT_FALSE(moved) << "a taxpayer's records went to two workers";
  EXPECT_FALSE(out_of_order) << "a taxpayer's records were worked out of input order";
  std::set<const Transfer*> used;
  for (const auto& [taxpayer, worker] : worker_of) used.insert(worker);
  EXPECT_GT(used.size(), 1u) << "the records were shared out";
}

TEST_F(RecordWorkersTest, ARecordThatAwaitsTheEarlierOnesFindsThemAllDone) {
  std::atomic<int> done{0};
  std::vector<int> done_when_awaited;
  std::mutex mutex;
  RecordWorkers workers(run_, [&](Transfer& t, const InputFile&, const std::string& text, bool) {
    const int n = std::stoi(text);
    if (n % 10 == 9) {
      t.await_earlier_records();
      std::lock_guard<std::mutex> lock(mutex);
      // Later records on other workers may be done too: for n = 9, twelve done gives 3, hence the
      // check for at least 0.
      done_when_awaited.push_back(done.load() - n);
    } else {
      std::this_thread::sleep_for(std::chrono::microseconds(200 * (n % 3)));
    }
    // Counted inside the work, before Run marks the record done, so a released waiter sees the
    // count of every earlier record.
    ++done;
  });
  ASSERT_EQ(workers.Start(4, Ready), 4);
  for (int n = 0; n < 100; ++n) workers.Submit(file_, std::to_string(n), "K" + std::to_string(n));
  workers.Finish();
  ASSERT_EQ(done_when_awaited.size(), 10u);
  // Every record before it was done (done - n >= 0 counts the records done, the awaiting one not among them).
  for (int ahead : done_when_awaited) EXPECT_GE(ahead, 0);
}

TEST_F(RecordWorkersTest, AFatalMessageOfAWorkerEndsTheRunOnItsOwnThreadAfterTheEarlierLines) {
  const std::thread::id run_thread = std::this_thread::get_id();
  std::thread::id shut_down_on;
  run_.env.shutdown_steps().Add(99, "Seen", [&] { shut_down_on = std::this_thread::get_id(); });
  RecordWorkers workers(run_, [&](Transfer& t, const InputFile&, const std::string& text, bool) {
    if (text == "40") t.env.FatalShutdown();
    t.report.AppendLine(text);
  });
  ASSERT_EQ(workers.Start(3, Ready), 3);
  int submitted = 0;
  try {
    // Record 40 is never written, so Submit blocks at 136 at the latest (136 - 40 = 96) and the
    // fatal exit comes from there or earlier.
    for (; submitted < 500; ++submitted) workers.Submit(file_, std::to_string(submitted), std::to_string(submitted));
    workers.Finish();
    ADD_FAILURE() << "the run went on after the fatal message";
  } catch (const testing::FatalExit& exit) {
    EXPECT_EQ(exit.status, kExitFatal);
  }
  EXPECT_LT(submitted, 500);
  EXPECT_EQ(shut_down_on, run_thread);
  // The lines written are those of the records before the fatal one, in order, and nothing after it.
  const std::vector<std::string> written = Written();
  // Fewer than 40 is possible: if 38 was unfinished, writing stops at that gap, after 37.
  ASSERT_LE(written.size(), 40u);
  for (size_t i = 0; i < written.size(); ++i) EXPECT_EQ(written[i], std::to_string(i));
}

TEST_F(RecordWorkersTest, AFatalMessageOfTheRunStopsTheWorkersFirst) {
  std::atomic<int> worked{0};
  RecordWorkers workers(run_, [&](Transfer&, const InputFile&, const std::string&, bool) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ++worked;
  });
  ASSERT_EQ(workers.Start(2, Ready), 2);
  for (int n = 0; n < 20; ++n) workers.Submit(file_, std::to_string(n), std::to_string(n));
  // The step that Start registered joins the workers during this shutdown, leaving queued jobs
  // unworked.
  EXPECT_THROW(run_.env.FatalShutdown(), testing::FatalExit);
  const int after_shutdown = worked.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(worked.load(), after_shutdown) << "no worker works on after the run's shutdown";
  EXPECT_LT(after_shutdown, 20);
  // StopWorkers already set `finished_`, so this returns at once instead of waiting for outputs
  // that will not come.
  workers.Finish();  // nothing left to wait for
}

TEST_F(RecordWorkersTest, NoWorkerMadeWhenThePreparationFails) {
  int asked = 0;
  RecordWorkers workers(run_, [](Transfer&, const InputFile&, const std::string&, bool) {});
  EXPECT_EQ(workers.Start(4,
                          [&](Transfer&) {
                            // Calls 1 and 2 succeed and call 3 fails; Start then drops the second
                            // worker, so one remains and no fourth is tried.
                            ++asked;
                            return asked < 3;
                          }),
            1);
  EXPECT_EQ(asked, 3) << "the first that cannot be made ends the making and gives back the one before";
}

}  // namespace
}  // namespace xfr
