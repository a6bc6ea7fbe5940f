#!/usr/bin/env bash
# The demo-skinned launcher under Wine against orlo-devserver: the skin's controls exist at
# their skin positions with their texts and colours (asked through the window API), the server
# tree is filled, the settings button opens the settings dialog, a drag moves the backdrop with
# the main window, and a 16-bit display is handled. Screenshots are kept in ARTEFACTS.
set -euo pipefail
pack=${1:?native orlo-pack}
launcher_exe=${2:?OrloLauncher.exe}
probe_exe=${3:?winprobe.exe}
devserver=${4:?native orlo-devserver}
artefacts=${5:?folder for screenshots}
here=$(cd "$(dirname "$0")/../.." && pwd)
wine_run=$here/scripts/wine-run
wineserver=/usr/lib/wine/wineserver64
base_prefix=${WINEPREFIX:-$here/build/wineprefix}
mkdir -p "$artefacts"

work=$(mktemp -d "${TMPDIR:-/tmp}/orlo-skin.XXXXXX")
pids=()
xvfbs=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  pkill -f 'orlo-skin-test.*OrloLauncher\.exe' 2>/dev/null || true
  for prefix in "$work"/prefix-*; do [ -d "$prefix" ] && WINEPREFIX=$prefix "$wineserver" -k 2>/dev/null || true; done
  for x in "${xvfbs[@]}"; do kill "$x" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  [ -f "$work/trace.txt" ] && { echo "--- trace"; cat "$work/trace.txt"; }
  exit 1
}

# A display of its own, at the depth the case needs.
start_display() {  # depth
  local n
  for n in $(seq 60 79); do [ -e "/tmp/.X11-unix/X$n" ] || break; done
  Xvfb ":$n" -screen 0 "1280x1024x$1" >/dev/null 2>&1 &
  xvfbs+=($!)
  export DISPLAY=":$n"
  for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
}

# --- devserver and the packed launcher (the path carries a marker so cleanup finds its processes)
"$devserver" --port-file "$work/port" >"$work/devserver.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do [ -s "$work/port" ] && break; sleep 0.1; done
port=$(cat "$work/port")
python3 - "$port" "$here/assets/demo-profile.json" "$work/profile.json" <<'PY'
import json, sys
port, src, dst = sys.argv[1:]
p = json.load(open(src, encoding="utf-8"))
for key in ("sReserved", "ServerListURL", "ServerListURL2", "ServerListURL3", "sHomePage", "sConfigAddress", "sGameAddress"):
    p[key] = p[key].replace("127.0.0.1:8600", "127.0.0.1:" + port)
p["sTitle"] = "奥罗传奇 皮肤测试"
json.dump(p, open(dst, "w", encoding="utf-8"), ensure_ascii=False)
PY
mkdir -p "$work/orlo-skin-test"
exe=$work/orlo-skin-test/OrloLauncher.exe
"$pack" pack --launcher "$launcher_exe" --profile "$work/profile.json" --skin "$here/assets/demo-skin/skin.txt" -o "$exe"
title="奥罗传奇 皮肤测试"

probe() { "$wine_run" "$probe_exe" "$@" 2>/dev/null | tr -d '\r'; }
run_launcher() {
  rm -f "$work/trace.txt"
  ORLO_TRACE="$work/trace.txt" "$wine_run" "$exe" >/dev/null 2>&1 &
  pids+=($!)
}
wait_trace() {  # text, seconds
  for _ in $(seq $(( $2 * 10 ))); do grep -q "$1" "$work/trace.txt" 2>/dev/null && return 0; sleep 0.1; done
  return 1
}
stop_launcher() {
  pkill -f 'orlo-skin-test.*OrloLauncher\.exe' 2>/dev/null || true
  for _ in $(seq 50); do pgrep -f 'orlo-skin-test.*OrloLauncher\.exe' >/dev/null || break; sleep 0.1; done
}
child() {  # name: the probe's line for that control of the main window
  grep -P "^$1\t" "$work/children.txt" | head -1
}
field() {  # line, column (1-based)
  cut -f"$2" <<<"$1"
}
expect_child() {  # name left top visible text fontcolor color ("-" skips a column)
  local line
  line=$(child "$1")
  [ -n "$line" ] || fail "no control named $1 in the main window"
  local -a want=("$2" "$3" "$4" "$5" "$6" "$7") cols=(3 4 7 9 10 11) what=(left top visible text fontcolor color)
  for i in "${!want[@]}"; do
    [ "${want[$i]}" = "-" ] && continue
    [ "$(field "$line" "${cols[$i]}")" = "${want[$i]}" ] ||
      fail "$1: ${what[$i]} is '$(field "$line" "${cols[$i]}")', the skin says '${want[$i]}' (line: $line)"
  done
}

# --- a 32-bit display: the skin's pictures on the backdrop, the controls on the main window
start_display 24
# Wine sizes its desktop by the display its first process met (a test runner's Wine server may
# be on another one): each display gets a prefix, and so a Wine server, of its own.
cp -a "$base_prefix" "$work/prefix-32"
export WINEPREFIX=$work/prefix-32
# Without a game directory recorded by an earlier demo run: Start then finds no client to start.
"$wine_run" reg delete 'HKLM\SOFTWARE\TrellClient' /reg:32 /f >/dev/null 2>&1 || true
run_launcher
wait_trace "载入游戏列表-完成" 60 || fail "the server tree was not filled from the devserver"
# The backdrop's watch then connects to the selected game server, which the devserver plays.
wait_trace "Print 服务器状态良好" 30 || fail "the selected game server was not connected"
sleep 1
probe children TMainForm >"$work/children.txt"
[ -s "$work/children.txt" ] || fail "the main window has no child windows"
# Colours as RRGGBB (the skin writes $00BBGGRR).
#            name             left top visible text          fontcolor color
expect_child StartButton      630  360 1       -             -         -
expect_child ServerListLabel  38   53  1       服务器列表    F0C860    -
expect_child ServerTree       22   80  1       -             -         0C1222
expect_child AccountEdit      669  99  1       -             -         182030
expect_child PhoneCodeButton  766  181 -       获取验证码    -         -
expect_child InfoLabel        14   441 1       服务器状态良好 00FF00 000000
expect_child VersionLabel     660  441 1       "客户端版本 1.0.0" 808080 -
# The background is drawn by the backdrop, so the main window makes no window of it.
no_window_of_background() {
  [ -z "$(child Background)" ] || fail "the background the backdrop draws has a window on the main window"
}
no_window_of_background
# Start waited disabled until the game server answered, and the launcher answered its challenge.
grep -q "Print 正在连接服务器" "$work/trace.txt" || fail "the launcher did not say it was connecting"
[ "$(field "$(child StartButton)" 8)" = 1 ] || fail "Start is not enabled once the game server answered"
python3 - "$port" <<'PY' || fail "the game server did not log a right answer with sequence digit 0"
import json, sys, time, urllib.request
url = "http://127.0.0.1:%s/_game_log/demo" % sys.argv[1]
for _ in range(50):
    log = json.load(urllib.request.urlopen(url, timeout=5))
    if any(e.get("event") == "answer" and e.get("right") and e.get("digit") == 0 for e in log):
        sys.exit(0)
    time.sleep(0.1)
print(json.dumps(log, ensure_ascii=False))
sys.exit(1)
PY

# --- a typed login: the devserver's account service signs "orlo" in and offers its two
# sub-accounts in the chooser; confirming the first signs it in and starts the game
wait_trace "Print 更新完成..." 60 || fail "the update run did not end well"
probe settext TMainForm AccountEdit orlo
probe settext TMainForm PasswordEdit orlo123
probe click TMainForm StartButton
chooser_state() { probe state TFrmSmallAccount 可用账号选择; }
for _ in $(seq 100); do [ "$(chooser_state)" = normal ] && break; sleep 0.1; done
[ "$(chooser_state)" = normal ] || fail "the sub-account chooser did not open after the login"
probe children TFrmSmallAccount >"$work/chooser.txt"
grep -qP '^ListBox1\t' "$work/chooser.txt" || fail "the chooser has no list of sub-accounts"
grep -qP '^Button1\t.*确认登录游戏' "$work/chooser.txt" || fail "the chooser has no confirm button"
import -window root "$artefacts/sub-account-chooser.png"
probe click TFrmSmallAccount Button1
wait_trace "开始启动游戏 " 10 || fail "confirming the sub-account did not reach the game start"
# This launcher's game directory is the new GameClient7 beside it, which holds no client yet.
wait_trace "Print 客户端文件“Game.exe”不存在，无法启动游戏" 10 || fail "a start without a client did not say so"
grep -q "小号ID登录游戏" "$work/trace.txt" || fail "no sub-account login was made"
for _ in $(seq 50); do [ "$(chooser_state)" = missing ] && break; sleep 0.1; done
[ "$(chooser_state)" = missing ] || fail "the chooser stayed open after the game start"
grep -q "orlo123" "$work/trace.txt" && fail "the password reached the trace"

# --- a click on a server of the tree connects to it, with either button; a click on the server
# that is connected does not connect again. Rows: 0 the first zone, 1 and 2 its first servers.
probe treeclick TMainForm ServerTree 2 right
wait_trace "TreeMouseDown SrvID=102" 10 || fail "a right click on the tree's second server did not connect to it"
wait_trace "无需重复连接服务器" 1 && fail "the second server was taken as the connected one"
for _ in $(seq 100); do [ "$(grep -c 'Print 服务器状态良好' "$work/trace.txt")" -ge 2 ] && break; sleep 0.1; done
[ "$(grep -c 'Print 服务器状态良好' "$work/trace.txt")" -ge 2 ] || fail "the second server did not answer"
probe treeclick TMainForm ServerTree 2 left
wait_trace "无需重复连接服务器" 10 || fail "a click on the connected server connected again"
probe children TMainForm >"$work/children.txt"
[ "$(field "$(child StartButton)" 8)" = 1 ] || fail "Start is not enabled after a click on the connected server"

main_rect=$(probe rect TMainForm)
splash_rect=$(probe rect TSplashForm_Login_OrloM2)
[ -n "$main_rect" ] && [ "$main_rect" = "$splash_rect" ] || fail "the backdrop ($splash_rect) is not under the main window ($main_rect)"
read -r mx my _ _ <<<"$main_rect"
import -window root -crop "867x461+$mx+$my" +repage "$artefacts/skinned-window-32bit.png"

# --- the settings button opens the settings dialog; Cancel closes it
probe click TMainForm ConfigButton
for _ in $(seq 50); do [ "$(probe state TFrmSetting 游戏设置)" = normal ] && break; sleep 0.1; done
[ "$(probe state TFrmSetting 游戏设置)" = normal ] || fail "the settings button did not open the settings dialog"
import -window root "$artefacts/settings-dialog.png"
probe click TFrmSetting BitBtn2
for _ in $(seq 50); do [ "$(probe state TFrmSetting 游戏设置)" = hidden ] && break; sleep 0.1; done
[ "$(probe state TFrmSetting 游戏设置)" = hidden ] || fail "Cancel did not close the settings dialog"

# --- dragging the window by a label moves the backdrop with it
label=$(child ServerListLabel)
lx=$(( mx + $(field "$label" 3) + 10 ))
ly=$(( my + $(field "$label" 4) + 5 ))
xdotool mousemove "$lx" "$ly" mousedown 1
sleep 0.3
xdotool mousemove $(( lx + 40 )) $(( ly + 30 ))
sleep 0.3
xdotool mousemove $(( lx + 80 )) $(( ly + 60 ))
sleep 0.3
xdotool mouseup 1
sleep 1
moved_main=$(probe rect TMainForm)
moved_splash=$(probe rect TSplashForm_Login_OrloM2)
[ "$moved_main" != "$main_rect" ] || fail "the drag did not move the main window ($main_rect)"
[ "$moved_main" = "$moved_splash" ] || fail "after the drag the backdrop ($moved_splash) is not under the main window ($moved_main)"
echo "drag: $main_rect -> $moved_main, backdrop $moved_splash"
stop_launcher

# --- a 16-bit display: start-up asks for true colour; what it cannot change it reports, and the
# skin's pictures then stay on the main window. Wine keeps a prefix's display modes from the
# display it first met, so this display gets a prefix (and Wine server) of its own.
start_display 16
cp -a "$base_prefix" "$work/prefix-16"
export WINEPREFIX=$work/prefix-16
"$wine_run" reg delete 'HKLM\SOFTWARE\TrellClient' /reg:32 /f >/dev/null 2>&1 || true
run_launcher
for _ in $(seq 300); do
  grep -q "载入游戏列表-完成" "$work/trace.txt" 2>/dev/null && break
  # A refused colour change is reported in a message box; the player dismisses it.
  if [ -z "${seen_message:-}" ] && [ "$(probe answer 提示)" != missing ]; then
    seen_message=yes
    import -window root "$artefacts/true-colour-refused.png"
  fi
  sleep 0.1
done
grep -q "载入游戏列表-完成" "$work/trace.txt" || fail "on a 16-bit display the launcher did not come up"
sleep 1
probe children TMainForm >"$work/children.txt"
depth=$(probe depth)
echo "16-bit display: the launcher sees $depth bits per pixel${seen_message:+ (the colour change was refused and reported)}"
if [ "$depth" = 16 ]; then
  expect_child Background 0 0 1 - - -
else
  no_window_of_background
fi
rect=$(probe rect TMainForm)
read -r mx my _ _ <<<"$rect"
import -window root -crop "867x461+$mx+$my" +repage "$artefacts/skinned-window-16bit.png"
stop_launcher
echo "skinned window: ok (screenshots in $artefacts)"
