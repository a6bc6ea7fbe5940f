/*
 * Runs the launcher and turns any exception that escapes it into exit status 1.
 */
#include "platform/launcher_main.h"

int main() {
    try {
        return orlo::RunLauncher();
    } catch (...) {
        return 1;
    }
}
