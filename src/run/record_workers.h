#pragma once
// Input records of different taxpayers worked at once on an archive server: each worker is a transfer of
// its own with its own connection, so the server works for several records while the program works for
// others. A taxpayer's records all go to one worker and are worked in input order; the report and the
// change list get every record's lines and rows in input order, as a run that works alone writes them.
// A fatal message of a worker ends the run: the workers stop at their next record, the outputs of the
// records done before are written, and the run's own fatal shutdown follows on the thread that walks the
// input, once no worker runs any more.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "components/archive_db/record_set.h"
#include "report/change_list.h"
#include "report/transfer_report.h"
#include "run/input_files.h"

namespace xfr {

class Environment;
struct Transfer;

class RecordWorkers {
 public:
  // Makes a worker's transfer ready to work records (settings, archive, definitions, query of returns);
  // false when it cannot be made.
  using Prepare = std::function<bool(Transfer& worker)>;
  // Works one input record of the file. `first_of_file`: the worker's first record of that file.
  using Work =
      std::function<void(Transfer& worker, const InputFile& file, const std::string& text, bool first_of_file)>;

  RecordWorkers(Transfer& run, Work work);
  // Finish() when it was not called.
  ~RecordWorkers();
  RecordWorkers(const RecordWorkers&) = delete;
  RecordWorkers& operator=(const RecordWorkers&) = delete;

  // Makes up to `count` workers, stopping at the first that cannot be made and giving back the one made
  // before it; answers how many there are.
  int Start(int count, const Prepare& prepare);
  // Deals the run's query of returns out to the workers: each gets the rows of the taxpayers it works.
  void DealReturnQuery(archive_db::RecordSet& returns);
  // Hands the record to its taxpayer's worker and writes the outputs that are due; waits while too many
  // records are in hand.
  void Submit(const InputFile& file, const std::string& text, const std::string& taxpayer_key);
  // Waits for every record handed over, writes the rest of the outputs and ends the workers.
  void Finish();

 private:
  struct Job {
    uint64_t sequence;
    const InputFile* file;
    std::string text;
  };
  struct Output {
    std::vector<ReportLine> report_lines;
    std::vector<ChangeRow> change_rows;
  };
  struct Worker;

  // The worker of a taxpayer, by its key without trailing blanks (as the query of returns compares it).
  size_t WorkerOf(const std::string& key_text) const;
  void Run(Worker& worker);
  // Blocks the worker until every record before its current one is done; false when the run stops instead.
  bool AwaitRecordsBefore(uint64_t sequence);
  // Ends every worker after its current record (the run's thread only; again: nothing).
  void StopWorkers();
  // Waits until the output of the next record to write is there, or a worker met a fatal message.
  void AwaitNextOutput(std::unique_lock<std::mutex>& lock);
  // After a worker's fatal message: what is due is written, the workers end, the run shuts down.
  void EndForFatal(std::unique_lock<std::mutex>& lock);
  // Writes the outputs that follow the last one written, in input order; `lock` is held on entry and exit.
  void WriteDue(std::unique_lock<std::mutex>& lock);

  Transfer& run_;
  Work work_;
  std::vector<std::unique_ptr<Worker>> workers_;

  std::mutex mutex_;
  std::condition_variable output_ready_;
  std::map<uint64_t, Output> done_;  // outputs not yet written, by input sequence
  uint64_t submitted_ = 0;
  uint64_t written_ = 0;
  uint64_t done_below_ = 0;  // every record before this one is done
  std::condition_variable record_done_;
  bool stopping_ = false;
  bool fatal_ = false;  // a worker met a fatal message
  bool finished_ = false;
};

}  // namespace xfr
