// What the windows ask of the controller. The application layer supplies them when it makes
// the windows; an empty one does nothing (or answers as if no controller were there).
#pragma once
#include <functional>

#include "core/controls.h"
#include "ui/bound_controls.h"

namespace orlo::ui {

struct WindowHooks {
    // The skin is read and bound: the controller takes the controls and opens.
    std::function<void(const TBoundControls&)> main_form_created;
    // The login switch was bound (the record holds what was bound up to it): apply it.
    std::function<void(const TBoundControls&)> login_switch_bound;
    // While the start-up check runs, the server selection stays put.
    std::function<bool()> checking_version;
    std::function<void(const IListControl&)> resolution_changed;
    // The server tree's mouse-down (any button), at that point of the tree; the server
    // combobox's choice changed.
    std::function<void(int x, int y)> tree_mouse_down;
    std::function<void()> server_combobox_change;
    // The phone-code button's mouse-down.
    std::function<void()> phone_button_mouse_down;
    // The backdrop's one-second watch: a started client ended while fewer than this many run.
    std::function<int()> max_client;
    // The backdrop's one-second watch: connect to the selected server once the tree is ready.
    std::function<void()> connect_when_tree_ready;
    // The windows are going: nothing may keep their controls.
    std::function<void()> windows_closing;
};

}  // namespace orlo::ui
