// Builds small ZIP archives in memory, so a scenario can serve packages written inline in its
// config, hostile ones included.
#pragma once
#include <string>
#include <vector>

namespace orlo::devserver {

struct ZipWriterEntry {
    std::string name;  // stored as these bytes; a name ending in "/" is a directory
    std::string data;
    bool utf8_name = true;  // sets the general-purpose flag bit 11
};

// Each entry deflated, or stored when deflating does not make it smaller.
std::string BuildZip(const std::vector<ZipWriterEntry>& entries);

}  // namespace orlo::devserver
