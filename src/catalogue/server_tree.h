// Filling the server tree from the server collection: groups in the order their names first
// occur, servers in collection order within their group, and the default selection.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "catalogue/server_info.h"
#include "core/controls.h"

namespace orlo {

struct GroupedEntry {
    bool header = false;
    std::string group;            // for a header
    TServerItem* item = nullptr;  // for a server
};
std::vector<GroupedEntry> GroupServersByName(TServerList& servers);

// Opens the browser's page, then rebuilds `tree` (nothing happens without one) and selects the
// default server: the last one whose id equals `selected_server_id`, or the first when that is 0.
// True when the tree holds servers and is enabled: the server tree is ready.
bool FillServerTree(ITreeControl* tree,
                    TServerList& servers,
                    int selected_server_id,
                    const std::function<void(bool)>& set_buttons_enabled,
                    const std::function<void()>& open_browser = nullptr);

// The server combobox, when the skin has one: the servers in the tree's order, each entry with
// its server item attached, and the same default selected.
void FillServerCombobox(IListControl* combobox, TServerList& servers, int selected_server_id);

}  // namespace orlo
