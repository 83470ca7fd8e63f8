#pragma once
// Each run's report and change list kept beside the current ones, in LOG\STORICO, under the run's
// number: "<number>-IMPOR<user>.TXT" and ".CSV" (a preview's with "-ANTEPRIMA" before the extension),
// for the latest runs the host settings keep.

#include <cstdint>
#include <string>
#include <vector>

namespace xfr {

struct Transfer;

// The history folder beside a run file (Windows form): its folder + "\STORICO".
std::string HistoryFolder(const std::string& run_file);
// The history files of run `number` among a folder's entry names, in byte order.
std::vector<std::string> HistoryFilesOf(const std::vector<std::string>& names, int64_t number);

// Copies the run's closed report and change list into the history and removes the files of runs no
// longer kept. A copy that fails is told as a warning; the run's outcome stays as it was.
void KeepRunHistory(Transfer& t, const std::string& change_list_path);

}  // namespace xfr
