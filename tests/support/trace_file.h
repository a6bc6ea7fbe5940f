// A trace file of the test process's own, chosen before anything traces (the trace file is
// fixed at the first line written).
#pragma once
#include <cstdlib>
#include <random>
#include <string>

#include "platform/files.h"

namespace orlo::testing {

inline const std::string& TestTracePath() {
    static const std::string path = [] {
        const std::string chosen = platform::PathToUtf8(
            platform::TempDirectory() / ("orlo-test-trace-" + std::to_string(std::random_device{}()) + ".txt"));
#ifdef _WIN32
        _putenv_s("ORLO_TRACE", chosen.c_str());
#else
        setenv("ORLO_TRACE", chosen.c_str(), 1);
#endif
        return chosen;
    }();
    return path;
}

}  // namespace orlo::testing
