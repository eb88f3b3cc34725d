#include "platform/worker/Zygote.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/worker/WorkerWire.h"

namespace worker {
namespace {

// One fork request: its two descriptors (the new worker's socket and error pipe). False when the
// viewer has gone; *fds -1 when the message was not a request with exactly two descriptors.
bool ReceiveRequest(int (&fds)[2]) {
  fds[0] = fds[1] = -1;
  std::uint32_t request = 0;
  iovec part{&request, sizeof(request)};
  alignas(cmsghdr) char control[CMSG_SPACE(4 * sizeof(int))] = {};
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof(control);
  ssize_t got;
  while ((got = recvmsg(1, &message, MSG_CMSG_CLOEXEC)) < 0 && errno == EINTR) {
  }
  if (got <= 0) return false;
  int received[4] = {-1, -1, -1, -1};
  std::size_t count = 0;
  for (cmsghdr* header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header)) {
    if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS) continue;
    const std::size_t n = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    for (std::size_t i = 0; i < n && count < 4; ++i)
      std::memcpy(&received[count++], CMSG_DATA(header) + i * sizeof(int), sizeof(int));
  }
  const bool fits = got == sizeof(request) && request == kForkRequest && count == 2 &&
                    (message.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) == 0;
  if (fits) {
    fds[0] = received[0];
    fds[1] = received[1];
    return true;
  }
  for (std::size_t i = 0; i < count; ++i) close(received[i]);
  return true;
}

void Answer(std::int32_t pid) {
  while (send(1, &pid, sizeof(pid), MSG_NOSIGNAL) < 0 && errno == EINTR) {
  }
}

// fork copies only the calling thread: a zygote with more threads would hand its workers locks
// held by threads that are not there.
bool SingleThreaded() {
  FILE* stat = std::fopen("/proc/self/stat", "re");
  if (!stat) return false;
  char line[1024] = {};
  const bool read = std::fgets(line, sizeof(line), stat) != nullptr;
  std::fclose(stat);
  // The field after the command (in parentheses, which may hold anything) counts from 3; the
  // number of threads is field 20.
  const char* after = read ? std::strrchr(line, ')') : nullptr;
  if (!after) return false;
  int field = 2;
  long threads = 0;
  for (const char* p = after + 1; *p; ++p) {
    if (*p != ' ') continue;
    if (++field == 20) {
      threads = std::strtol(p + 1, nullptr, 10);
      break;
    }
  }
  return threads == 1;
}

}  // namespace

void ServeForkRequests() {
  const std::uint8_t ready = kZygoteReady;
  while (send(1, &ready, sizeof(ready), MSG_NOSIGNAL) < 0) {
    if (errno != EINTR) _exit(0);
  }
  for (;;) {
    int fds[2];
    if (!ReceiveRequest(fds)) _exit(0);
    if (fds[0] < 0) {
      Answer(-1);
      continue;
    }
    int pidPipe[2] = {-1, -1};
    pid_t middle = -1;
    if (SingleThreaded() && pipe2(pidPipe, O_CLOEXEC) == 0) middle = fork();
    if (middle == 0) {
      const pid_t worker = fork();
      if (worker == 0) {
        // The new worker: its own process group (the viewer kills it as a group), its request's
        // descriptors as 1 and 2, nothing else open.
        setpgid(0, 0);
        if (dup2(fds[0], 1) != 1 || dup2(fds[1], 2) != 2) _exit(126);
        if (close_range(3, ~0U, 0) != 0) {
          for (int fd = 3; fd < 1024; ++fd) close(fd);
        }
        return;
      }
      const std::int32_t pid = worker;
      while (write(pidPipe[1], &pid, sizeof(pid)) < 0 && errno == EINTR) {
      }
      _exit(0);
    }
    close(fds[0]);
    close(fds[1]);
    std::int32_t pid = -1;
    if (middle > 0) {
      close(pidPipe[1]);
      ssize_t got;
      while ((got = read(pidPipe[0], &pid, sizeof(pid))) < 0 && errno == EINTR) {
      }
      if (got != sizeof(pid)) pid = -1;
      close(pidPipe[0]);
      while (waitpid(middle, nullptr, 0) < 0 && errno == EINTR) {
      }
    } else if (pidPipe[0] >= 0) {
      close(pidPipe[0]);
      close(pidPipe[1]);
    }
    Answer(pid);
  }
}

}  // namespace worker
