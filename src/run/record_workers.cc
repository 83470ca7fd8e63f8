#include "run/record_workers.h"

#include "run/transfer.h"

namespace xfr {
namespace {

constexpr const char* kStopWorkersStep = "StopRecordWorkers";

// Records handed over and not yet written, for each worker: enough to keep every connection busy while one
// record waits on the server, few enough that memory stays flat.
constexpr uint64_t kRecordsInHandPerWorker = 32;

}  // namespace

struct RecordWorkers::Worker {
  explicit Worker(Environment& run_env) : env(run_env.host()), transfer(env) {
    env.catalogue() = run_env.catalogue();
    env.box().RelayTo(&run_env.box());
  }

  Environment env;
  Transfer transfer;
  std::deque<Job> jobs;
  std::condition_variable wake;
  std::thread thread;
  const InputFile* last_file = nullptr;
  uint64_t current = 0;                  // the sequence of the record in work
  std::vector<ReportLine> report_lines;  // the transfer's report writes here
  std::vector<ChangeRow> change_rows;    // and its change list here
};

RecordWorkers::RecordWorkers(Transfer& run, Work work) : run_(run), work_(std::move(work)) {}

RecordWorkers::~RecordWorkers() {
  Finish();
}

int RecordWorkers::Start(int count, const Prepare& prepare) {
  for (int i = 0; i < count; ++i) {
    auto worker = std::make_unique<Worker>(run_.env);
    // A fatal message of a worker ends the whole run, through the run's own shutdown on the run's thread.
    worker->env.SetTerminate([this](int) {
      std::lock_guard<std::mutex> lock(mutex_);
      fatal_ = true;
      output_ready_.notify_all();
      record_done_.notify_all();
    });
    Transfer& t = worker->transfer;
    t.host_form.Load();
    t.exit_steps.Add(kExitUnloadHostForm, "UnloadHostForm", [&t] { t.host_form.Unload(); });
    if (!prepare(t)) {
      t.exit_steps.Run();
      // A server that refuses a connection is full: the worker before gives its connection back, so that
      // the run's short queries of the reference tables still find one.
      if (!workers_.empty()) {
        workers_.back()->transfer.exit_steps.Run();
        workers_.pop_back();
      }
      break;
    }
    Worker* w = worker.get();
    t.await_earlier_records = [this, w] { return AwaitRecordsBefore(w->current); };
    t.report.CaptureInto(&worker->report_lines);
    t.change_list.CaptureInto(&worker->change_rows);
    workers_.push_back(std::move(worker));
  }
  for (std::unique_ptr<Worker>& worker : workers_) {
    Worker* w = worker.get();
    w->thread = std::thread([this, w] { Run(*w); });
  }
  // A fatal message of the run's own ends the workers before anything they use goes.
  if (!workers_.empty())
    run_.env.shutdown_steps().Add(kShutdownStopRecordWorkers, kStopWorkersStep, [this] { StopWorkers(); });
  return static_cast<int>(workers_.size());
}

size_t RecordWorkers::WorkerOf(const std::string& key_text) const {
  return std::hash<std::string>{}(key_text) % workers_.size();
}

void RecordWorkers::DealReturnQuery(archive_db::RecordSet& returns) {
  std::vector<archive_db::RecordSet> dealt =
      returns.Deal("KeyCodFis", workers_.size(), [this](const std::string& key) { return WorkerOf(key); });
  for (size_t i = 0; i < workers_.size(); ++i) {
    workers_[i]->transfer.returns = std::make_unique<archive_db::RecordSet>(std::move(dealt[i]));
  }
}

void RecordWorkers::Submit(const InputFile& file, const std::string& text, const std::string& taxpayer_key) {
  if (finished_ || workers_.empty()) return;
  Worker& worker = *workers_[WorkerOf(archive_db::RecordSet::KeyText(archive_db::SqlValue(taxpayer_key)))];
  std::unique_lock<std::mutex> lock(mutex_);
  const uint64_t most_in_hand = kRecordsInHandPerWorker * workers_.size();
  while (!fatal_ && submitted_ - written_ >= most_in_hand) {
    AwaitNextOutput(lock);
    WriteDue(lock);
  }
  if (fatal_) return EndForFatal(lock);
  worker.jobs.push_back(Job{submitted_++, &file, text});
  worker.wake.notify_one();
  WriteDue(lock);
}

void RecordWorkers::Finish() {
  if (finished_) return;
  std::unique_lock<std::mutex> lock(mutex_);
  while (!fatal_ && written_ < submitted_) {
    AwaitNextOutput(lock);
    WriteDue(lock);
  }
  if (fatal_) return EndForFatal(lock);
  finished_ = true;
  lock.unlock();
  run_.env.shutdown_steps().Remove(kStopWorkersStep);
  StopWorkers();
}

void RecordWorkers::AwaitNextOutput(std::unique_lock<std::mutex>& lock) {
  output_ready_.wait(lock, [&] { return fatal_ || (!done_.empty() && done_.begin()->first == written_); });
}

void RecordWorkers::EndForFatal(std::unique_lock<std::mutex>& lock) {
  finished_ = true;
  WriteDue(lock);
  lock.unlock();
  StopWorkers();
  run_.env.shutdown_steps().Remove(kStopWorkersStep);
  run_.env.FatalShutdown();
}

void RecordWorkers::StopWorkers() {
  finished_ = true;
  std::unique_lock<std::mutex> lock(mutex_);
  stopping_ = true;
  for (std::unique_ptr<Worker>& worker : workers_) worker->wake.notify_one();
  record_done_.notify_all();
  lock.unlock();
  for (std::unique_ptr<Worker>& worker : workers_) {
    if (worker->thread.joinable()) worker->thread.join();
  }
  workers_.clear();
}

void RecordWorkers::WriteDue(std::unique_lock<std::mutex>& lock) {
  while (!done_.empty() && done_.begin()->first == written_) {
    Output output = std::move(done_.begin()->second);
    done_.erase(done_.begin());
    // Written in the order of the sequence: nobody else writes while this thread is the one that writes.
    lock.unlock();
    for (ReportLine& line : output.report_lines) run_.report.AppendLine(std::move(line));
    run_.change_list.Append(output.change_rows);
    lock.lock();
    ++written_;
  }
}

bool RecordWorkers::AwaitRecordsBefore(uint64_t sequence) {
  std::unique_lock<std::mutex> lock(mutex_);
  record_done_.wait(lock, [&] { return stopping_ || fatal_ || done_below_ >= sequence; });
  return done_below_ >= sequence;
}

void RecordWorkers::Run(Worker& worker) {
  Transfer& t = worker.transfer;
  std::unique_lock<std::mutex> lock(mutex_);
  while (true) {
    worker.wake.wait(lock, [&] { return stopping_ || fatal_ || !worker.jobs.empty(); });
    // A stop after a fatal message leaves the rest unworked; a stop at the end finds nothing left.
    if (fatal_ || stopping_ || worker.jobs.empty()) break;
    Job job = std::move(worker.jobs.front());
    worker.jobs.pop_front();
    lock.unlock();
    worker.current = job.sequence;
    const bool first_of_file = job.file != worker.last_file;
    worker.last_file = job.file;
    work_(t, *job.file, job.text, first_of_file);
    Output output{std::move(worker.report_lines), std::move(worker.change_rows)};
    worker.report_lines.clear();
    worker.change_rows.clear();
    lock.lock();
    // A record whose work met a fatal message ends there, as it would in a run that works alone.
    if (fatal_) break;
    done_.emplace(job.sequence, std::move(output));
    output_ready_.notify_one();
    // Outputs leave done_ only once written, and only records before done_below_ are written.
    if (job.sequence == done_below_) {
      while (done_.count(done_below_) != 0) ++done_below_;
      record_done_.notify_all();
    }
  }
  lock.unlock();
  // The worker's archive and connections end in the thread that used them.
  t.exit_steps.Run();
  t.connection.reset();
}

}  // namespace xfr
