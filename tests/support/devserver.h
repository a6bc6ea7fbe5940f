// The orlo-devserver the test run started for this test binary: its address (the port is in
// the file the fixture wrote, ORLO_DEVSERVER_PORT_FILE) and plain GETs of its routes.
#pragma once
#include <chrono>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/http.h"

namespace orlo::testing {

inline std::string DevServer() {
    std::ifstream in(ORLO_DEVSERVER_PORT_FILE);
    int port = 0;
    in >> port;
    return "http://127.0.0.1:" + std::to_string(port);
}

// The body of a route of the devserver; a failed request fails the test.
inline std::string DevServerGet(const std::string& path) {
    platform::HttpRequestOptions options;
    options.timeout = std::chrono::seconds(10);
    const platform::HttpResponse response = platform::HttpGet(DevServer() + path, options);
    EXPECT_TRUE(response.ok()) << path << ": " << response.error;
    return response.body;
}

// One of its JSON logs ("/_account_log/acc", "/_download_log/fresh"); null when it does not read.
inline nlohmann::json DevServerLog(const std::string& path) {
    return nlohmann::json::parse(DevServerGet(path), nullptr, false);
}

}  // namespace orlo::testing
