/*
 * Sends one message with up to two descriptors attached as SCM_RIGHTS. Both public overloads feed
 * the local Send, which builds the message header, attaches the descriptors when there are any,
 * and retries while a signal interrupts the call.
 */
#include "platform/worker/WireSocket.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstring>

namespace worker {

namespace {

ssize_t Send(int socket, const void* data, std::size_t size, const int* fds, std::size_t count, int flags) {
  iovec part{const_cast<void*>(data), size};
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  // Sized for two descriptors, the most either overload passes.
  alignas(cmsghdr) char control[CMSG_SPACE(2 * sizeof(int))] = {};
  if (count > 0) {
    message.msg_control = control;
    message.msg_controllen = CMSG_SPACE(count * sizeof(int));
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(count * sizeof(int));
    std::memcpy(CMSG_DATA(header), fds, count * sizeof(int));
  }
  for (;;) {
    const ssize_t sent = sendmsg(socket, &message, flags);
    // Any result but an interrupted call, success included, goes straight back to the caller.
    if (sent >= 0 || errno != EINTR) return sent;
  }
}

}  // namespace

ssize_t SendMessage(int socket, const void* data, std::size_t size, int passFd, int flags) {
  // A negative descriptor sends the bytes with no control data.
  return Send(socket, data, size, &passFd, passFd >= 0 ? 1 : 0, flags);
}

ssize_t SendMessage(int socket, const void* data, std::size_t size, const int (&passFds)[2], int flags) {
  return Send(socket, data, size, passFds, 2, flags);
}

}  // namespace worker
