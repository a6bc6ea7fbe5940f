// What the two HTTP halves share: the time limit a request runs under and the character set
// read from a response's Content-Type.
#pragma once
#include <chrono>
#include <string>
#include <string_view>

#include "platform/http.h"

namespace orlo::platform {

// The caller's limit, or kDefaultHttpTimeLimit when it gave none (or a negative one).
std::chrono::milliseconds HttpTimeLimit(const HttpRequestOptions& options);

// "timed out after N ms", N being the limit the request ran under.
std::string TimedOutText(const HttpRequestOptions& options);

// The charset parameter of a Content-Type value, lower case and unquoted; empty when there is
// none. Any bytes at all may arrive here: the value comes from the peer.
std::string CharsetOfContentType(std::string_view content_type);

}  // namespace orlo::platform
