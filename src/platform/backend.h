// What each OS half provides for the portable parts of the platform library to wrap.
#pragma once
#include <string>
#include <string_view>

#include "platform/http.h"
#include "platform/system.h"

namespace orlo::platform::backend {

// One GET; may throw, HttpGet turns that into a failed response.
HttpResponse HttpGet(std::string_view url, const HttpRequestOptions& options);

// The dotted IPv4 text of the last address getaddrinfo answers for `host` (UTF-8), or empty.
// Runs on a worker thread that ResolveHost may have stopped waiting for.
std::string LookupHostIpv4(const std::string& host);

// Notes a message box for RecordedMessageBoxes.
void RecordMessageBox(std::string_view text, std::string_view caption, MessageIcon icon);

}  // namespace orlo::platform::backend
