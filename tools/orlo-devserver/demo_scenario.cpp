#include "demo_scenario.h"

#include <string>

#include <nlohmann/json.hpp>

namespace orlo::devserver {
namespace {

constexpr std::string_view kDemo = R"json({
  "scenarios": {
    "demo": {
      "gateway": {"urls": ["{base}/gsl/auth/mod_list_auth/1001"]},
      "mod_lists": {
        "/gsl/auth/mod_list_auth/1001": {
          "json": {
            "resURL": "{base}/res/",
            "resVer": "20261201",
            "refer": "demo",
            "gameType": "cq",
            "customData": {"npOpenStatus": 0, "isEncrypt": 0},
            "modData": [{
              "id": "1001",
              "name": "奥罗传奇",
              "logo": "{base}/res/logo.png",
              "srvlist": "{base}/gsl/main/s/1001.json",
              "operid": "1",
              "winURL": "{base}/update/",
              "noticeURL": "{base}/notice.html",
              "homeURL": "{base}/",
              "helpURL": "{base}/help.html"
            }]
          }
        }
      },
      "server_lists": {
        "/gsl/main/s/1001.json": {
          "json": {
            "srvRoot": "127.0.0.1",
            "serverGroup": [
              {"tag": 1, "hide": 0, "name": "电信一区"},
              {"tag": 2, "hide": 0, "name": "网通二区"},
              {"tag": 3, "hide": 0, "name": "双线三区"}
            ],
            "custom": {"hideCopyright": 0},
            "serverData": [
              {"tag": 1, "srvid": 101, "srvname": "龙腾四海", "srvip": "127.0.0.1", "port": "{port:101}", "state": 2, "mainsrvid": 101},
              {"tag": 1, "srvid": 102, "srvname": "风云再起", "srvip": "127.0.0.1", "port": "{port:102}", "state": 3, "mainsrvid": 102},
              {"tag": 1, "srvid": 103, "srvname": "王者归来", "srvip": "127.0.0.1", "port": "{port:103}", "state": 1, "mainsrvid": 103},
              {"tag": 2, "srvid": 201, "srvname": "天下无双", "srvip": "127.0.0.1", "port": "{port:201}", "state": 2, "mainsrvid": 201},
              {"tag": 2, "srvid": 202, "srvname": "群雄逐鹿", "srvip": "127.0.0.1", "port": "{port:202}", "state": 4, "mainsrvid": 202},
              {"t": 3, "d": 301, "n": "烽火连城", "i": "127.0.0.1", "p": "{port:301}", "s": 1, "m": 301},
              {"t": 3, "d": 302, "n": "一统江湖", "i": "127.0.0.1", "p": "{port:302}", "s": 2, "m": 302},
              {"t": 3, "d": 303, "n": "笑傲苍穹", "i": "127.0.0.1", "p": "{port:303}", "s": 2, "m": 303}
            ]
          }
        }
      },
      "game_servers": {
        "101": {}, "102": {}, "103": {}, "201": {}, "202": {}, "301": {}, "302": {}, "303": {}
      },
      "account": {
        "accounts": {
          "orlo": {
            "password": "orlo123", "phone": "13800000000", "user_id": "1001",
            "small_list": [
              {"small_id": "5001", "username": "orlo_a", "nickname": "奥罗甲"},
              {"small_id": "5002", "username": "orlo_b", "nickname": "奥罗乙"}
            ]
          },
          "玩家": {"password": "orlo123", "user_id": "1002", "is_real": 0}
        }
      },
      "downloads": {
        "/update/mod_duva_version.txt": {"text": "{\"version\":\"1.0.1\"}"},
        "/update/mod_duva_patch.zip20261201": {
          "zip": {"entries": {"patch-notes.txt": "奥罗传奇 patch 1.0.1 for the classic client (demo).\r\n"}}
        },
        "/update/mod_duva.zip20261201": {
          "zip": {"entries": {"readme.txt": "奥罗传奇 classic client package (demo): the real client is not served.\r\n"}}
        },
        "/update/mod_360version_64.txt": {"text": "{\"version\":\"1\"}"},
        "/update/mod_360version_32.txt": {"text": "{\"version\":\"1\"}"},
        "/update/360compkill_64.zip": {
          "zip": {"entries": {"SuperKillller.exe": "placeholder for the 64-bit first-aid tool (demo)\r\n"}}
        },
        "/update/360compkill_32.zip": {
          "zip": {"entries": {"SuperKillller.exe": "placeholder for the 32-bit first-aid tool (demo)\r\n"}}
        }
      }
    }
  }
})json";

}  // namespace

std::string_view DemoConfig() {
    // "demo-3d" is the same operator with the 3-D client, so both game types can be shown.
    static const std::string config = [] {
        nlohmann::ordered_json json = nlohmann::ordered_json::parse(kDemo);
        nlohmann::ordered_json three_d = json["scenarios"]["demo"];
        three_d["mod_lists"]["/gsl/auth/mod_list_auth/1001"]["json"]["gameType"] = "cq25D";
        // The 3-D client's main package has its own name; the patch and kit names are shared.
        auto& downloads = three_d["downloads"];
        downloads.erase("/update/mod_duva.zip20261201");
        downloads["/update/Tavro3D.zip20261201"]["zip"]["entries"]["readme.txt"] =
            "奥罗传奇 3-D client package (demo): the real client is not served.\r\n";
        downloads["/update/mod_duva_patch.zip20261201"]["zip"]["entries"] = {
            {"patch-notes.txt", "奥罗传奇 patch 1.0.1 for the 3-D client (demo).\r\n"}};
        json["scenarios"]["demo-3d"] = three_d;
        return json.dump(2, ' ', false);
    }();
    return config;
}

}  // namespace orlo::devserver
