// What each OS half provides for the portable parts of the platform library to wrap.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "platform/http.h"
#include "platform/system.h"

namespace orlo::platform {
class StreamDelivery;
}

namespace orlo::platform::backend {

// One request: a GET, or a POST of the form body when there is one. May throw; HttpGet and
// HttpPostForm turn that into a failed response.
HttpResponse HttpPerform(std::string_view url,
                         std::optional<std::string_view> form_body,
                         const HttpRequestOptions& options);

// One streamed GET, feeding `delivery`. True when the body came to its orderly end on the wire
// (the delivery still checks the count); failures go to delivery.Fail. May throw.
bool HttpStream(std::string_view url, const HttpStreamOptions& options, platform::StreamDelivery& delivery);

// The dotted IPv4 text of the last address getaddrinfo answers for `host` (UTF-8), or empty.
// Runs on a worker thread that ResolveHost may have stopped waiting for.
std::string LookupHostIpv4(const std::string& host);

// Notes a message box for RecordedMessageBoxes.
void RecordMessageBox(std::string_view text, std::string_view caption, MessageIcon icon);

}  // namespace orlo::platform::backend
