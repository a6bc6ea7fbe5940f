/*
 * Hands out one process-wide list, created on first call and kept until the process exits.
 */
#include "launch/running_clients.h"

namespace orlo {

std::vector<std::string>& RunningClients() {
    static std::vector<std::string> list;
    return list;
}

}  // namespace orlo
