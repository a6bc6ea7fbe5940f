/*
 * Resolves a host name to one IPv4 address as dotted text. Winsock is started first, and the UTF-8
 * name is converted to the ANSI code page for getaddrinfo. The lookup asks only for IPv4 stream
 * results, and the last usable IPv4 entry is formatted. Every failure yields an empty string.
 */
#include <winsock2.h>
#include <ws2tcpip.h>

#include "platform/backend.h"
#include "platform/codepage.h"
#include "platform/win32/winsock_win32.h"

#include <memory>

namespace orlo::platform::backend {

std::string LookupHostIpv4(const std::string& host) {
    if (!win32::StartWinsock()) return {};
    // The ANSI call, as the name is handed over as ANSI text.
    const std::string name = Utf8ToAnsiLossy(host);
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* answer = nullptr;
    if (getaddrinfo(name.c_str(), nullptr, &hints, &answer) != 0) return {};
    std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> owned(answer, &freeaddrinfo);
    const sockaddr_in* last = nullptr;
    for (const addrinfo* entry = answer; entry; entry = entry->ai_next) {
        if (entry->ai_family == AF_INET && entry->ai_addr && entry->ai_addrlen >= sizeof(sockaddr_in)) {
            last = reinterpret_cast<const sockaddr_in*>(entry->ai_addr);
        }
    }
    if (!last) return {};
    char text[INET_ADDRSTRLEN] = {};
    if (!inet_ntop(AF_INET, &last->sin_addr, text, sizeof text)) return {};
    return text;
}

}  // namespace orlo::platform::backend
