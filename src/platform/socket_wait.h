#pragma once
// Waiting on a socket that a library drives without blocking (a database connection being made).

namespace xfr::platform {

// True once the socket can be read (or written, `for_writing`), false after `timeout_ms` or on a failure.
bool WaitForSocket(int socket, bool for_writing, int timeout_ms);

}  // namespace xfr::platform
