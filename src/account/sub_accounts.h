// Sub-accounts a login answer offers, and the chooser the player picks one in. The chooser is a
// window: the account flow reaches it through SubAccountChooser, which the windows supply.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace orlo {

struct TSmallInfo {
    std::string nickname;  // display text; the user name when the answer has no nickname
    std::string username;
    std::string smallId;
    std::string stk;  // the sub-account's token
};

// What the chooser asks of the account flow while it is open.
struct SubAccountChooserHandlers {
    // The selection moved to this entry (also once for the first entry when the chooser opens).
    std::function<void(const TSmallInfo&)> selected;
    // A confirmation (button, double click, Enter on a selected entry): true when it succeeded
    // and the chooser is to close.
    std::function<bool()> confirm;
};

// Opens the chooser modally with these entries, the first selected, and returns once it has
// closed (after a successful confirmation or by its close box).
using SubAccountChooser = std::function<void(const std::vector<TSmallInfo>&, const SubAccountChooserHandlers&)>;

}  // namespace orlo
