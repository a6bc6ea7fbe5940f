#include "platform/backend.h"
#include "platform/socket.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace orlo::platform {

std::string ResolveHost(std::string_view host) {
    // A NUL would cut the name short at the OS call and resolve some other host.
    if (host.empty() || host.find('\0') != std::string_view::npos) return {};
    // Shared with the worker: a lookup that overruns is abandoned, and the worker then finishes
    // into state that only it still holds.
    struct Lookup {
        std::mutex mutex;
        std::condition_variable done_changed;
        bool done = false;
        std::string answer;
    };
    auto lookup = std::make_shared<Lookup>();
    try {
        std::thread([lookup, name = std::string(host)] {
            std::string answer;
            try {
                answer = backend::LookupHostIpv4(name);
            } catch (...) {
            }
            {
                std::lock_guard lock(lookup->mutex);
                lookup->answer = std::move(answer);
                lookup->done = true;
            }
            lookup->done_changed.notify_all();
        }).detach();
    } catch (...) {
        // No thread to look with (std::system_error) or no memory: the host cannot be resolved.
        return {};
    }
    std::unique_lock lock(lookup->mutex);
    if (!lookup->done_changed.wait_for(lock, kResolveTimeLimit, [&] { return lookup->done; })) return {};
    return std::move(lookup->answer);
}

}  // namespace orlo::platform
