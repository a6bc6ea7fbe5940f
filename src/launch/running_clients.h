// The game clients this launcher started: their process handles as decimal texts. The hand-off
// adds to it; the backdrop's watch drops the clients that ended.
#pragma once
#include <string>
#include <vector>

namespace orlo {

std::vector<std::string>& RunningClients();

}  // namespace orlo
