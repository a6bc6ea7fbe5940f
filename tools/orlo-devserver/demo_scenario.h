// The scenarios served when no config is given: "demo", a small operator with three zones, each
// listed server with its own login port, a download server with the client's version file,
// packages and first-aid kit, and "demo-3d", the same with the 3-D game client.
#pragma once
#include <string_view>

namespace orlo::devserver {

// A config text in the same format as --config files, so the demo also checks the parser.
std::string_view DemoConfig();

}  // namespace orlo::devserver
