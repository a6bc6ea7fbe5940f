#!/usr/bin/env bash
# The road from double-click to a running game client, with the Windows launcher under Wine
# against orlo-devserver and the test game clients, which write what they received to
# game-received.json beside themselves:
#   1. a launcher outside any client folder makes "GameClient7", records it in the registry,
#      copies itself there and puts a shortcut on the desktop; a second run finds it again;
#   2. a launcher inside a classic client folder with a blank in its path uses that folder,
#      touches neither registry nor copy, restores Game.exe from its "game Module" backup, and
#      a real mouse click on Start with a signed-in account starts Game.exe and ends the launcher;
#   3. the same for the 3-D client (Tavro3D.exe), Start pressed through the window messages.
set -euo pipefail
pack=${1:?native orlo-pack}
launcher_exe=${2:?OrloLauncher.exe}
probe_exe=${3:?winprobe.exe}
devserver=${4:?native orlo-devserver}
classic_client=${5:?test Game.exe}
client_3d=${6:?test Tavro3D.exe}
artefacts=${7:?folder for screenshots}
here=$(cd "$(dirname "$0")/../.." && pwd)
wine_run=$here/scripts/wine-run
wineserver=/usr/lib/wine/wineserver64
base_prefix=${WINEPREFIX:-$here/build/wineprefix}
mkdir -p "$artefacts"

work=$(mktemp -d "${TMPDIR:-/tmp}/orlo-start.XXXXXX")
pids=()
xvfb=
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  pkill -f 'orlo-start\..*OrloLauncher\.exe' 2>/dev/null || true
  for prefix in "$work"/prefix-*; do [ -d "$prefix" ] && WINEPREFIX=$prefix "$wineserver" -k 2>/dev/null || true; done
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  import -window root "$artefacts/game-start-failure.png" 2>/dev/null || true
  [ -f "$work/trace.txt" ] && { echo "--- trace"; cat "$work/trace.txt"; }
  exit 1
}

for n in $(seq 80 99); do [ -e "/tmp/.X11-unix/X$n" ] || break; done
Xvfb ":$n" -screen 0 1280x1024x24 >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=":$n"
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done

"$devserver" --port-file "$work/port" >"$work/devserver.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do [ -s "$work/port" ] && break; sleep 0.1; done
port=$(cat "$work/port")

# A packed launcher at $2 with the demo profile, its services under the scenario $1.
pack_launcher() {  # scenario-path output
  python3 - "$port" "$1" "$here/assets/demo-profile.json" "$work/profile.json" <<'PY'
import json, sys
port, scenario, src, dst = sys.argv[1:]
p = json.load(open(src, encoding="utf-8"))
for key in ("sReserved", "ServerListURL", "ServerListURL2", "ServerListURL3", "sHomePage", "sConfigAddress", "sGameAddress"):
    p[key] = p[key].replace("127.0.0.1:8600", "127.0.0.1:" + port + scenario)
json.dump(p, open(dst, "w", encoding="utf-8"), ensure_ascii=False)
PY
  mkdir -p "$(dirname "$2")"
  "$pack" pack --launcher "$launcher_exe" --profile "$work/profile.json" --skin "$here/assets/demo-skin/skin.txt" -o "$2"
}

# Each case gets a fresh prefix whose desktop is a folder of its own (not the host's home).
use_prefix() {  # name
  export WINEPREFIX=$work/prefix-$1
  cp -a "$base_prefix" "$WINEPREFIX"
  desktop=$(find "$WINEPREFIX/drive_c/users" -mindepth 2 -maxdepth 2 -name Desktop ! -path '*/Public/*' | head -1)
  [ -n "$desktop" ] || fail "the prefix has no user desktop"
  rm -f "$desktop"
  mkdir -p "$desktop"
  # The demo's runs record their game directory in the shared prefix.
  "$wine_run" reg delete 'HKLM\SOFTWARE\TrellClient' /reg:32 /f >/dev/null 2>&1 || true
}
registry_path7() {
  "$wine_run" reg query 'HKLM\SOFTWARE\TrellClient\ExePath' /v Path7 /reg:32 2>/dev/null | tr -d '\r' |
    sed -n 's/^ *Path7 *REG_SZ *//p'
}

probe() { "$wine_run" "$probe_exe" "$@" 2>/dev/null | tr -d '\r'; }
run_launcher() {  # exe
  rm -f "$work/trace.txt"
  launcher_pid=
  ORLO_TRACE="$work/trace.txt" "$wine_run" "$1" >/dev/null 2>&1 &
  launcher_pid=$!
  pids+=("$launcher_pid")
}
wait_trace() {  # text, seconds
  for _ in $(seq $(( $2 * 10 ))); do grep -qF "$1" "$work/trace.txt" 2>/dev/null && return 0; sleep 0.1; done
  return 1
}
stop_launcher() {
  pkill -f 'orlo-start\..*OrloLauncher\.exe' 2>/dev/null || true
  for _ in $(seq 50); do pgrep -f 'orlo-start\..*OrloLauncher\.exe' >/dev/null || break; sleep 0.1; done
}
# Signs "orlo" in with the typed account, then takes its first sub-account in the chooser.
sign_in_and_start() {  # how Start is pressed: "mouse" or "message"
  wait_trace "Print 服务器状态良好" 60 || fail "the selected game server was not connected"
  # Start waits for the update run the start-up check began (the devserver serves a patch).
  wait_trace "Print 更新完成..." 60 || fail "the update run did not end well"
  probe settext TMainForm AccountEdit orlo
  probe settext TMainForm PasswordEdit orlo123
  if [ "$1" = mouse ]; then
    local main button
    main=$(probe rect TMainForm)
    button=$(probe children TMainForm | grep -P '^StartButton\t')
    read -r mx my _ _ <<<"$main"
    local bx by bw bh
    bx=$(cut -f3 <<<"$button"); by=$(cut -f4 <<<"$button"); bw=$(cut -f5 <<<"$button"); bh=$(cut -f6 <<<"$button")
    xdotool mousemove $(( mx + bx + bw / 2 )) $(( my + by + bh / 2 )) click 1
  else
    probe click TMainForm StartButton
  fi
  local state=
  for _ in $(seq 100); do state=$(probe state TFrmSmallAccount 可用账号选择 || true); [ "$state" = normal ] && break; sleep 0.1; done
  [ "$state" = normal ] || fail "the sub-account chooser did not open after pressing Start"
  probe click TFrmSmallAccount Button1
}
wait_launcher_gone() {
  for _ in $(seq 300); do kill -0 "$launcher_pid" 2>/dev/null || return 0; sleep 0.1; done
  return 1
}
# What the test client received, against what the launcher knew.
check_received() {  # game-dir kind env-place scenario
  local received=$1/game-received.json
  for _ in $(seq 100); do [ -s "$received" ] && break; sleep 0.1; done
  [ -s "$received" ] || fail "$2 was not started (no $received)"
  cp "$received" "$artefacts/received-$2.json"
  python3 - "$received" "$2" "$3" "$4" "$work/devserver.log" "$work/profile.json" <<'PY' || fail "$2 received the wrong hand-off: $(cat "$received")"
import json, re, sys
received, kind, env_place, scenario, log, profile = sys.argv[1:]
r = json.load(open(received, encoding="utf-8"))
p = json.load(open(profile, encoding="utf-8"))
ports = {int(m.group(1)): int(m.group(2)) for m in re.finditer(r"\[%s\] game server (\d+) on 127\.0\.0\.1:(\d+)" % re.escape(scenario), open(log).read())}
names = {101: "龙腾四海", 102: "风云再起", 103: "王者归来", 201: "天下无双", 202: "群雄逐鹿", 301: "烽火连城", 302: "一统江湖", 303: "笑傲苍穹"}
rec, env = r["record"], r["env"]
problems = []
def want(what, got, expected):
    if got != expected:
        problems.append("%s: %r, expected %r" % (what, got, expected))
want("kind", r["kind"], kind)
want("arguments (quoted path, then the record)", r["argc"], 2)
want("working directory", r["cwd"].rstrip("\\").lower(), r["exe_dir"].rstrip("\\").lower())
want("env.json place", r["env_path"].lower().endswith(env_place.lower()), True)
sid = env.get("serverId")
want("server id known to the devserver", sid in names, True)
want("record server name", rec.get("ServerName", "").endswith(names.get(sid, "?")) or names.get(sid, "?") in rec.get("ServerName", ""), True)
want("record IP", rec.get("ServerIP"), "127.0.0.1")
want("record port", rec.get("Port"), ports.get(sid))
want("record resource folder", rec.get("ResourceFolder"), "")
want("record window", (rec.get("Width"), rec.get("Height")), (1024, 768))
want("record marker", rec.get("Marker375"), 9)
want("channel", env.get("channel"), p["nGMChannel"])
want("gm", env.get("gm"), p["nGMNum"])
want("modlist", env.get("modlist"), p["sGameAddress"])
want("resolution", env.get("resolution"), "1024x768")
want("oper_mode", env.get("oper_mode"), 1)
want("sub-account", env.get("juhe_small_id"), "5001")
want("game name", env.get("juhe_game_name"), "Hello")
for key in ("user_id", "token", "user_name"):
    if not env.get(key):
        problems.append("env.json %s is empty" % key)
if problems:
    print("\n".join(problems))
    sys.exit(1)
print("%s received server %s (%s) port %s, user %s, sub-account %s" % (kind, sid, rec["ServerName"], rec["Port"], env["user_name"], env["juhe_small_id"]))
PY
}

# --- 1. a launcher outside any client folder
use_prefix outside
outside=$work/outside
pack_launcher "" "$outside/OrloLauncher.exe"
run_launcher "$outside/OrloLauncher.exe"
wait_trace "创建快捷方式" 60 || fail "the start-up check did not reach the shortcut"
grep -qF "当前路径不是游戏客户端" "$work/trace.txt" || fail "the launcher took its own folder for a client folder"
[ -d "$outside/GameClient7" ] || fail "GameClient7 was not made beside the launcher"
cmp -s "$outside/OrloLauncher.exe" "$outside/GameClient7/OrloDemo.exe" || fail "the launcher was not copied as GameClient7/OrloDemo.exe"
[ -f "$desktop/OrloDemo.lnk" ] || fail "no desktop shortcut OrloDemo.lnk ($(ls "$desktop"))"
strings -el "$desktop/OrloDemo.lnk" | grep -q 'GameClient7\\OrloDemo.exe' ||
  strings "$desktop/OrloDemo.lnk" | grep -q 'GameClient7\\OrloDemo.exe' || fail "the shortcut does not lead to the launcher copy"
# The update run fetched the main package (no client here yet) and the patch into it.
wait_trace "Print 更新完成..." 60 || fail "the update run did not end well"
[ -f "$outside/GameClient7/readme.txt" ] && [ -f "$outside/GameClient7/patch-notes.txt" ] ||
  fail "the update run did not unpack the main package and the patch into GameClient7 ($(ls "$outside/GameClient7"))"
stop_launcher
recorded=$(registry_path7)
case "$recorded" in *\\outside\\GameClient7\\) ;; *) fail "the registry holds Path7 '$recorded', not the GameClient7 folder" ;; esac
echo "outside: GameClient7 made, recorded as $recorded, launcher copied, shortcut on the desktop"
# The second run finds the recorded folder and its current copy.
run_launcher "$outside/OrloLauncher.exe"
wait_trace "创建快捷方式" 60 || fail "the second start-up check did not reach the shortcut"
grep -qF "无需更新登陆器文件" "$work/trace.txt" || fail "the second run did not find the copy current"
grep -qF "创建目录" "$work/trace.txt" && fail "the second run made the folder again"
stop_launcher

# --- 2. inside a classic client folder with a blank in its path; Game.exe only as its backup
use_prefix classic
game="$work/classic/Orlo Game A B"
mkdir -p "$game/mod_launcher" "$game/mod_duva"
: >"$game/libcocos2d.dll"
cp "$classic_client" "$game/GameBackup.exe"
pack_launcher "" "$game/OrloLauncher.exe"
run_launcher "$game/OrloLauncher.exe"
wait_trace "创建快捷方式" 60 || fail "the start-up check did not reach the shortcut"
grep -qF "当前路径是游戏客户端" "$work/trace.txt" || fail "the client folder was not recognised"
grep -qF "备份游戏主程序" "$work/trace.txt" || fail "Game.exe was not restored from its backup"
cmp -s "$game/GameBackup.exe" "$game/Game.exe" || fail "Game.exe is not the backup's copy"
[ ! -e "$game/OrloDemo.exe" ] || fail "a launcher inside the client folder copied itself"
[ -z "$(registry_path7)" ] || fail "a launcher inside the client folder wrote the registry"
strings -el "$desktop/OrloDemo.lnk" | grep -q 'Orlo Game A B\\OrloLauncher.exe' ||
  strings "$desktop/OrloDemo.lnk" | grep -q 'Orlo Game A B\\OrloLauncher.exe' || fail "the shortcut does not lead to the running launcher"
sign_in_and_start mouse
check_received "$game" Game.exe 'Orlo Game A B\env.json' demo
[ -f "$game/patch-notes.txt" ] || fail "the patch was not unpacked into the client folder"
[ ! -f "$game/readme.txt" ] || fail "the main package was fetched although the client was there"
wait_launcher_gone || fail "the launcher did not end after starting Game.exe"
grep -qF "sCommandLine \"" "$work/trace.txt" || fail "the command line was not traced with the quoted client path"
grep -qF "orlo123" "$work/trace.txt" && fail "the password reached the trace"

# --- 3. inside a 3-D client folder
use_prefix 3d
game3d="$work/3d/Orlo 3D A B"
mkdir -p "$game3d/Tavro3D_Data" "$game3d/MonoBleedingEdge"
: >"$game3d/UnityPlayer.dll"
: >"$game3d/WinPixEventRuntime.dll"
cp "$client_3d" "$game3d/Tavro3D.exe"
pack_launcher "/s/demo-3d" "$game3d/OrloLauncher.exe"
run_launcher "$game3d/OrloLauncher.exe"
wait_trace "创建快捷方式" 60 || fail "the 3-D start-up check did not reach the shortcut"
grep -qF "当前路径是游戏客户端" "$work/trace.txt" || fail "the 3-D client folder was not recognised"
sign_in_and_start message
check_received "$game3d" Tavro3D.exe 'Orlo 3D A B\Tavro3D_Data\StreamingAssets\env.json' demo-3d
wait_launcher_gone || fail "the launcher did not end after starting Tavro3D.exe"
echo "game start: ok"
