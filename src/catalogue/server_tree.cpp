/*
 * Turns the flat server collection into grouped entries for a tree control and a combobox.
 * GroupServersByName takes the group name of the first remaining server, emits a header and every
 * server with that name, and keeps the others for the next pass. FillServerTree and
 * FillServerCombobox both walk that sequence. They label each server with its display name plus
 * its state suffix, and IsDefaultServer picks the entry to select.
 */
#include "catalogue/server_tree.h"

#include "catalogue/list_request.h"
#include "core/trace.h"
#include "platform/system.h"

namespace orlo {
namespace {

// The last server whose id is the stored one, or the first server when none is stored.
bool IsDefaultServer(const TServerItem& item, int selected_server_id, bool found_before) {
    // With no stored id this is true only until a default has been found, so the first server
    // wins. With a stored id every match returns true and overwrites the earlier one: ids 5, 7, 5
    // with a stored 5 select the third entry.
    if (selected_server_id == 0) return !found_before;
    // An entry without a numeric id (a local test server) is never the stored one.
    auto id = json_read::ParseInt32(item.Fsrvid);
    return id && *id == selected_server_id;
}

}  // namespace

// Each pass rescans all remaining servers, so the cost grows with servers times groups. The
// pointers refer to items the collection owns and are only valid while it keeps them.
std::vector<GroupedEntry> GroupServersByName(TServerList& servers) {
    std::vector<TServerItem*> remaining;
    for (int i = 0; i < servers.Count(); ++i) remaining.push_back(servers.GetItem(i));
    std::vector<GroupedEntry> out;
    while (!remaining.empty()) {
        const std::string group = remaining.front()->FGroupName;
        // Header entries carry a null item; only server entries have one.
        out.push_back({true, group, nullptr});
        std::vector<TServerItem*> rest;
        for (TServerItem* item : remaining) {
            if (item->FGroupName == group) {
                out.push_back({false, group, item});
            } else {
                rest.push_back(item);
            }
        }
        remaining = std::move(rest);
    }
    return out;
}

bool FillServerTree(ITreeControl* tree,
                    TServerList& servers,
                    int selected_server_id,
                    const std::function<void(bool)>& set_buttons_enabled,
                    const std::function<void()>& open_browser) {
    TraceF("开始载入游戏官网 %s", platform::LocalDateTimeText().c_str());
    // The browser callback runs before the null-tree check, so it runs even when no tree is given.
    if (open_browser) open_browser();
    TraceF("载入游戏列表-开始 %s", platform::LocalDateTimeText().c_str());
    if (!tree) return false;
    tree->BeginUpdate();
    tree->ClearNodes();
    // Every server entry follows its header, so AddChild always receives a real root node rather
    // than -1.
    int group_node = -1;
    int default_node = -1;
    int default_group = -1;
    for (const GroupedEntry& entry : GroupServersByName(servers)) {
        if (entry.header) {
            group_node = tree->AddRoot(entry.group);
            continue;
        }
        const int node =
            tree->AddChild(group_node, entry.item->FDisplayName + std::string(entry.item->GetStateText()), entry.item);
        if (IsDefaultServer(*entry.item, selected_server_id, default_node >= 0)) {
            default_node = node;
            default_group = group_node;
        }
    }
    tree->ExpandAll();
    tree->EndUpdate();
    // An empty tree returns false before the buttons callback and the default selection are
    // reached.
    if (tree->NodeCount() == 0) return false;
    if (set_buttons_enabled) set_buttons_enabled(false);
    if (default_node >= 0) {
        TraceF("%s  设置默认服务器  %d", platform::LocalDateTimeText().c_str(), selected_server_id);
        // Scrolls the default server's group node to the top before selecting the server inside
        // it.
        tree->SetTopItem(default_group);
        tree->Select(default_node);
    }
    TraceF("载入游戏列表-完成 %s", platform::LocalDateTimeText().c_str());
    // The result reflects the control's enabled state, not whether a default was selected.
    return tree->Enabled();
}

void FillServerCombobox(IListControl* combobox, TServerList& servers, int selected_server_id) {
    if (!combobox) return;
    std::vector<std::string> texts;
    std::vector<void*> objects;
    int default_index = -1;
    for (const GroupedEntry& entry : GroupServersByName(servers)) {
        if (entry.header) continue;
        if (IsDefaultServer(*entry.item, selected_server_id, default_index >= 0))
            default_index = static_cast<int>(texts.size());
        texts.push_back(entry.item->FDisplayName + std::string(entry.item->GetStateText()));
        objects.push_back(entry.item);
    }
    combobox->SetItemObjects(std::move(texts), std::move(objects));
    // Passes -1 when no server matched the stored id or the collection is empty.
    combobox->SetItemIndex(default_index);
}

}  // namespace orlo
