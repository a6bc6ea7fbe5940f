// The resolution cache of the reachability check: one entry per host text, so a host is looked
// up once per run. Lives as long as the check.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orlo {

struct TServerConnectInfo {
    std::string FDomain;  // host text as the server entry writes it
    std::string FIP;      // dotted IPv4 text; empty until resolved (or when it did not resolve)
    int FPort = 0;        // port of the first server entry that made this entry
    bool FConnect = false;
    std::uint32_t FLastConnect = 0;  // tick count of the lookup
};

class TServerConnectList {
  public:
    // Appends an entry for the host and returns it; it stays at its address while the list lives.
    TServerConnectInfo& AddDomain(std::string_view domain);
    // The first entry whose host text or address equals `address` exactly; nullptr when none.
    TServerConnectInfo* GetServer(std::string_view address);
    int Count() const { return static_cast<int>(entries_.size()); }

  private:
    std::vector<std::unique_ptr<TServerConnectInfo>> entries_;
};

// Whether the text contains a dotted IPv4 address anywhere (not anchored).
bool IsIPv4Address(std::string_view text);

}  // namespace orlo
