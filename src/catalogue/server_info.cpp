/*
 * Holds the server collection and the display options: TServerList owns TServerItem entries
 * through unique pointers, and TServerInfo fills it from the parsed list model in FSrvlist.
 * LoadServerListFromJSONString hands the text to InitServerLst, then walks each group's servers,
 * converts their port and state text to integers and appends one item per convertible server to
 * FServerList. Clear resets that collection and the display options. LoadModInfoFromJSONString
 * passes its text straight to the mod info model.
 */
#include "catalogue/server_info.h"

#include <optional>
#include <utility>

#include "catalogue/list_request.h"
#include "core/trace.h"

namespace orlo {

void TServerItem::Assign(const TServerItem& source) {
    FPort = source.FPort;
    FHost = source.FHost;
    FServerName = source.FServerName;
    FGroupName = source.FGroupName;
    FKey = source.FKey;
    FDisplayName = source.FDisplayName;
    FImageIndex = source.FImageIndex;
}

// The views point at string literals, so they stay valid for the whole program. States 1 to 4 give
// a suffix starting with "-"; any other state gives an empty view.
std::string_view TServerItem::GetStateText() const {
    switch (FState) {
        case 1:
            return "-新服";
        case 2:
            return "-畅通";
        case 3:
            return "-爆满";
        case 4:
            return "-维护";
        default:
            return {};
    }
}

TServerItem& TServerList::Add() { return Add(TServerItem{}); }

// Items live behind unique pointers, so a returned reference stays valid when later Adds grow the
// vector.
TServerItem& TServerList::Add(TServerItem item) {
    items_.push_back(std::make_unique<TServerItem>(std::move(item)));
    return *items_.back();
}

// Any index outside 0..size-1, negative ones included, gives nullptr rather than failing.
TServerItem* TServerList::GetItem(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= items_.size()) return nullptr;
    return items_[static_cast<std::size_t>(index)].get();
}

// Delegates to the non-const overload so the bounds check exists only once.
const TServerItem* TServerList::GetItem(int index) const { return const_cast<TServerList*>(this)->GetItem(index); }

void TServerInfo::Clear() {
    FServerList.Clear();
    // A default-constructed instance supplies the reset values. Only the list and the fields
    // assigned here change; the resource folder and the list and mod models keep theirs.
    const TServerInfo defaults;
    FClassicsUI = defaults.FClassicsUI;
    FFullScreen = defaults.FFullScreen;
    FVBlank = defaults.FVBlank;
    FDo3D = defaults.FDo3D;
    FDisplaySize = defaults.FDisplaySize;
    FEnabledMini = defaults.FEnabledMini;
    FAssistantKind = defaults.FAssistantKind;
}

void TServerInfo::SetResFolder(std::string_view folder) {
    // An empty folder falls back to the built-in folder name, which ends in a backslash.
    FResFolder = folder.empty() ? std::string("OrloResource\\") : std::string(folder);
}

bool TServerInfo::LoadServerListFromJSONString(std::string_view text) {
    WriteTrace("LoadServerListFromString Begin");
    // InitServerLst returns false on empty text or text that is not a JSON object, and then the
    // loop body never runs.
    const bool loaded = FSrvlist.InitServerLst(text);
    // An empty text leaves the previous model in place; listing it again would only repeat
    // every server already in the collection.
    for (int g = 0; loaded && g < FSrvlist.GetCount(); ++g) {
        const TServerGroupItem& group = *FSrvlist.GetItem(g);
        // The tree has always listed a group's servers newest-first.
        for (int s = group.GetCount() - 1; s >= 0; --s) {
            const TServerItem_JSON& listed = *group.GetItem(s);
            std::optional<std::int32_t> port = json_read::ParseInt32(listed.Fport);
            const std::optional<std::int32_t> state = json_read::ParseInt32(listed.Fstate);
            // A non-empty "x" value replaces the port, and a non-numeric one fails the whole entry
            // even when the port is valid. For example, port "7000" with x "8000" gives 8000.
            if (!listed.Fportxy.empty()) port = json_read::ParseInt32(listed.Fportxy);
            // The trace names the group and server indices so a skipped entry can be found in the
            // list.
            if (!port || !state) {
                TraceF("[Error] %d-%d %s-%s", g, s, group.FName.c_str(), listed.Fsrvname.c_str());
                continue;
            }
            TServerItem item;
            item.FGroupName = group.FName;
            item.FDisplayName = listed.Fsrvname;
            item.FHost = listed.Fsrvip;
            item.FPort = *port;
            item.Fsrvid = listed.Fsrvid;
            item.FState = *state;
            item.FImageIndex = 1;
            // Items are appended; FServerList is not emptied here.
            FServerList.Add(std::move(item));
        }
    }
    WriteTrace("LoadServerListFromString End");
    return loaded;
}

bool TServerInfo::LoadModInfoFromJSONString(std::string_view text, std::string& game_type) {
    TraceF("ModInfo %s", std::string(text).c_str());
    return FModinfo.InitModinfo(text, game_type);
}

}  // namespace orlo
