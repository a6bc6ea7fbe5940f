// The launcher's portable entry. The OS entry points (main, wWinMain) call it; the application
// layer defines it. Returns the process exit code.
#pragma once

namespace orlo {

int RunLauncher();

}  // namespace orlo
