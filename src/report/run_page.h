#pragma once
// The run's page: one self-contained HTML file beside the report (IMPOR<user>.html) that shows what the
// report and the change list of a run say, for a person who would rather look than read: the run's facts,
// the counts per input file as a table and a bar chart, the records not transferred with filters, the
// changes per return folded until opened. It is made from the two files alone, so a kept pair gives the
// page of an earlier run. Nothing of outside origin reaches the page unescaped, and the page loads nothing.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/status.h"
#include "report/change_list_reader.h"

namespace xfr {

// What the page says of the run beyond its two files. Texts are UTF-8; empty ones show as "—".
struct RunPageFacts {
  std::string archive_number;
  std::string user;
  std::string input_folder;
  int64_t run_number = 0;  // 0: not known yet
  std::optional<int> exit_status;
  std::string exit_status_text;  // what the status means, and how it was found when not by the run itself
  std::string change_list_name;  // the name the page gives for the rows it leaves out
};

// An input file of the run, in walk order.
struct RunPageFile {
  std::string name;          // "740-E"
  std::string section_code;  // "E"
  long read = -1;            // records read; -1 when not known
};

// How a kept report ends: what an exit status can be told from when the run itself is gone.
struct ReportEnd {
  bool closed = false;        // the closing line is there: the run went to its end
  long records_not_stored = 0;  // lines of records the archive did not take
};
ReportEnd ReportEndOf(const std::string& report_text);

// How many change rows the page holds in full; the returns beyond show their counts only.
inline constexpr size_t kRunPageChangeRows = 100000;

// The page of a report's text (Windows-1252, as the file holds it) and a change list's rows.
std::string BuildRunPage(const std::string& report_text, const std::vector<ChangeCells>& change_rows,
                         const RunPageFacts& facts, const std::vector<RunPageFile>& files,
                         size_t change_rows_in_full = kRunPageChangeRows);

// Reads the report and the change list at the two host paths and writes their page to `page_path`
// through a temporary name; an error names the file that failed.
Status WriteRunPage(const std::string& report_path, const std::string& change_list_path, const RunPageFacts& facts,
                    const std::vector<RunPageFile>& files, const std::string& page_path,
                    size_t change_rows_in_full = kRunPageChangeRows);

}  // namespace xfr
