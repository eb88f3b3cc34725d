// The worker as a zygote (see WorkerWire.h): once everything is loaded, it forks workers on the
// viewer's request instead of taking a file itself, so that a new worker costs a fork rather
// than a process start and its loading. Internal to platform/worker; main thread only.
#pragma once

namespace worker {

// Tells the viewer the zygote is ready, then answers fork requests until the viewer goes (the
// zygote then exits). Returns only in a new worker, whose descriptors 1 and 2 are then the ones
// of its request and nothing else is open.
void ServeForkRequests();

}  // namespace worker
