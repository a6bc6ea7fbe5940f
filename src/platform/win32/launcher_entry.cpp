/*
 * Windows entry point: runs the launcher, and any exception becomes exit code 1.
 */
#include <windows.h>

#include "platform/launcher_main.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    try {
        return orlo::RunLauncher();
    } catch (...) {
        return 1;
    }
}
