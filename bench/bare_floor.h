#pragma once
// The bare SQLite floor of a transfer: per input record, 16 point reads by a 7-byte BLOB key of a table of
// 3.2 KB records, 3 updates of such a record and one commit, in WAL mode with synchronous=NORMAL and
// statements prepared once, over an archive of 16 records per return. What no program that stores a
// record's changes in SQLite one transaction at a time can beat, whatever it does beside.

#include <filesystem>

namespace xfr::bench {

// Seconds for `records` such transactions over a database of `returns` returns kept in `dir` (made on
// first use for that size and reused: its contents do not change what the transactions cost).
double RunBareFloor(const std::filesystem::path& dir, long returns, long records);

}  // namespace xfr::bench
