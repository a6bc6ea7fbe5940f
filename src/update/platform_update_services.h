// The services a run works through in the launcher: the platform's HTTP, our ZIP reader, the
// name repair, message boxes posted to the main thread, process creation.
#pragma once
#include <string>

#include "platform/event_loop.h"
#include "update/update_context.h"

namespace orlo {

UpdateServices PlatformUpdateServices(std::string app_name, platform::EventLoop& loop = platform::MainLoop());

}  // namespace orlo
