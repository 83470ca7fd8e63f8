#pragma once
// xfrcont-archive page RUN: the page of an earlier run, made again from the report and the change list the
// run history keeps of it (LOG\STORICO\<run>-IMPOR<user>.TXT and .CSV), written beside them as .html.

#include <iosfwd>
#include <string>

namespace xfr {
class Environment;
}

namespace xfr::archive_tool {

// `data_drive` "D:", `user` three digits, `run` digits. Prints the page's host path; answers the exit
// status (0 written, 1 no installation, no kept files or the page not written).
int WritePageOfEarlierRun(Environment& env, const std::string& data_drive, const std::string& user,
                          const std::string& run, std::ostream& out, std::ostream& err);

}  // namespace xfr::archive_tool
