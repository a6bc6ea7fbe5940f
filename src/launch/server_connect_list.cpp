/*
 * Keeps the resolution entries behind unique pointers, so a reference returned by AddDomain
 * survives later appends, and finds them again by a linear scan. It also tests whether a text
 * holds an IPv4 address.
 */
#include "launch/server_connect_list.h"

#include <regex>

namespace orlo {

TServerConnectInfo& TServerConnectList::AddDomain(std::string_view domain) {
    auto entry = std::make_unique<TServerConnectInfo>();
    entry->FDomain = std::string(domain);
    entries_.push_back(std::move(entry));
    return *entries_.back();
}

TServerConnectInfo* TServerConnectList::GetServer(std::string_view address) {
    for (auto& entry : entries_)
        if (entry->FDomain == address || entry->FIP == address) return entry.get();
    return nullptr;
}

bool IsIPv4Address(std::string_view text) {
    static const std::regex pattern(
        R"(((?:(?:25[0-5]|2[0-4]\d|((1\d{2})|([1-9]?\d)))\.){3}(?:25[0-5]|2[0-4]\d|((1\d{2})|([1-9]?\d)))))");
    return std::regex_search(text.begin(), text.end(), pattern);
}

}  // namespace orlo
