/*
 * Resolves a host name to dotted IPv4 text with getaddrinfo, asking only for IPv4 stream
 * addresses. It returns an empty string when the lookup, the search or the text conversion fails.
 */
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "platform/backend.h"

#include <memory>

namespace orlo::platform::backend {

std::string LookupHostIpv4(const std::string& host) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* answer = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &answer) != 0) return {};
    std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> owned(answer, &freeaddrinfo);
    const sockaddr_in* last = nullptr;
    // Each usable entry overwrites `last`, so the final IPv4 address in the answer wins. Entries
    // too short for a sockaddr_in are skipped.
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
