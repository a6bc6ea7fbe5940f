// What the headless half shares between its files.
#pragma once
#include <cstdint>
#include <functional>

#include "platform/event_loop.h"

namespace orlo::platform {

// Watching file descriptors, for the sockets. Only the POSIX loop can: any other loop is a
// programming error, and these throw std::logic_error for it.
using WatchId = std::uint32_t;
bool IsPosixLoop(const EventLoop& loop);
// From the next turn, `callback` gets poll's revents whenever the descriptor is readable, has
// an error or hung up, or (with want_write) is writable. Callbacks run on the loop's thread and
// may remove their own watch or others; a removed watch is not called again, even later in the
// same turn. The descriptor must stay open while it is watched.
WatchId WatchFd(EventLoop& loop, int fd, bool want_write, std::function<void(short revents)> callback);
void SetWatchWrite(EventLoop& loop, WatchId id, bool want_write);
// Harmless for an id already removed.
void UnwatchFd(EventLoop& loop, WatchId id);

}  // namespace orlo::platform
