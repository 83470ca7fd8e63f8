/*
 * Files a run's output under names that start with its number, and later reads the number back
 * from those names to find or remove them. The name is the only record of which run a file belongs
 * to, so the way it is written and the way it is parsed must change together.
 */
#include "run/run_history.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "environment/message_box.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "run/transfer.h"

namespace xfr {
namespace {

// The run number a history file's name begins with ("12-IMPOR001.TXT"); 0 for any other name.
int64_t NumberOf(const std::string& name) {
  // Stops at 12 digits so that stoll fits in 64 bits. A longer number is then followed by another
  // digit instead of "-IMPOR" and gives 0.
  size_t digits = 0;
  while (digits < name.size() && digits < 12 && name[digits] >= '0' && name[digits] <= '9') ++digits;
  if (digits == 0 || name.compare(digits, 6, "-IMPOR") != 0) return 0;
  return std::stoll(name.substr(0, digits));
}

// Without a backslash, npos + 1 wraps to 0 and the whole text is the name.
std::string BaseName(const std::string& windows_path) { return windows_path.substr(windows_path.rfind('\\') + 1); }

}  // namespace

std::string HistoryFolder(const std::string& run_file) {
  return run_file.substr(0, run_file.rfind('\\')) + "\\STORICO";
}

std::vector<std::string> HistoryFilesOf(const std::vector<std::string>& names, int64_t number) {
  std::vector<std::string> files;
  for (const std::string& name : names) {
    // NumberOf gives 0 for foreign names, so without the test on `number` a request for run 0
    // would return all of them.
    if (number > 0 && NumberOf(name) == number) files.push_back(name);
  }
  std::sort(files.begin(), files.end());
  return files;
}

void KeepRunHistory(Transfer& t, const std::string& change_list_path) {
  // Without a run number there is no prefix to file under, and without a report path no folder to
  // derive.
  if (t.run_number == 0 || t.report_path.empty()) return;
  const std::string folder = HistoryFolder(t.report_path);
  std::string host_folder;
  Status kept = t.env.ToHost(folder, &host_folder);
  if (kept.ok()) kept = platform::MakeFolders(host_folder);
  for (const std::string& file : {t.report_path, change_list_path}) {
    std::string host;
    if (!kept.ok() || !t.env.ToHost(file, &host).ok()) break;
    // Gives "12-IMPOR001.TXT" for run 12; NumberOf must be able to read this form back, or the
    // file would never be removed.
    const std::string copy = host_folder + "/" + std::to_string(t.run_number) + "-" + BaseName(file);
    if (const int error = platform::CopyHostFile(host, copy); error != 0) {
      kept = Status::Error(copy + ": " + std::strerror(error));
    }
  }
  if (!kept.ok()) {
    t.env.box().Show(platform::Utf8ToCp1252("Storico delle esecuzioni non aggiornato (" + kept.message() + ")."),
                     kIconWarning, 0);
    return;
  }
  // Run 25 with 10 runs kept gives 16, so files numbered 1 to 15 go. A failed copy has already
  // returned above and removes nothing.
  const int64_t first_kept = t.run_number - t.env.host().keep_runs + 1;
  for (const std::string& name : platform::ListFolder(host_folder)) {
    const int64_t number = NumberOf(name);
    // Number 0 marks a file that is not part of the history, and it is spared.
    if (number > 0 && number < first_kept) std::remove((host_folder + "/" + name).c_str());
  }
}

}  // namespace xfr
