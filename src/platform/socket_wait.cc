/*
 * Waits with poll until one socket is readable or writable, starting the wait again when a signal
 * interrupts it.
 */
#include "platform/socket_wait.h"

#include <poll.h>

#include <cerrno>

namespace xfr::platform {

bool WaitForSocket(int socket, bool for_writing, int timeout_ms) {
  pollfd wanted{socket, static_cast<short>(for_writing ? POLLOUT : POLLIN), 0};
  for (;;) {
    const int ready = ::poll(&wanted, 1, timeout_ms);
    if (ready >= 0) return ready > 0;
    if (errno != EINTR) return false;
  }
}

}  // namespace xfr::platform
