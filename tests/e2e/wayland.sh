#!/usr/bin/env bash
# The real program in a Wayland session, under weston:
# - natively, on the headless backend: what it tells the compositor (its protocol log,
#   WAYLAND_DEBUG=1): the desktop entry's id, the exact title, minimum and maximum size both
#   the window geometry, and every frame committed at that geometry;
# - natively, on weston's X11 backend inside Xvfb, which gives a seat that xdotool drives: each
#   button of Qt's title bar and weston's own maximise and full-screen keys (the maximise leaves
#   it running at 570 x 356, the minimise running, the close ends it with exit code 0), and a
#   whole retrieval against the service's stand-in, the three addresses copied with a double-click
#   and read with wl-paste;
# - in the same session with XWayland, both displays set: it runs on X11, with its class, title
#   and icon.
#
#   tests/e2e/wayland.sh     (screenshots of the window go to build/screenshots/)
set -euo pipefail
cd "$(dirname "$0")/../.."
e2e_name=wayland
source tests/e2e/common.sh
build_e2e
shots=build/screenshots
mkdir -p "$shots"

private_runtime "$work/runtime"

# Starts weston on a socket named for this run, $1 its name, the backend's options after it.
start_weston() {
  local socket=$1; shift
  weston --socket="$socket" --idle-time=0 "$@" >"$work/$socket.log" 2>&1 &
  track_pid $!
  wait_for 15 test -S "$runtime/$socket" || fail "weston did not start: $(cat "$work/$socket.log")"
}
# Starts the program as a Wayland client of $wl; its protocol log goes to $log.
start_native() {
  log=$work/native.$RANDOM.log
  env -u DISPLAY -u QT_QPA_PLATFORM WAYLAND_DISPLAY="$wl" WAYLAND_DEBUG=1 "$program" >"$log" 2>&1 &
  app=$!
  track_pid "$app"
}

# ---- Headless: what the window tells the compositor ----
wl=vantorel-headless-$$
start_weston "$wl" --backend=headless-backend.so --width=1280 --height=768
start_native
# Shown: a buffer attached after the first configure was acknowledged; then a while for the
# window to settle.
wait_for 15 eval 'grep -q "ack_configure" "$log" && grep -q "wl_surface[@#][0-9]*\.attach(wl_buffer" "$log"' ||
  fail "the window was never shown: $(tail -n 5 "$log")"
sleep 1
kill -0 "$app" || fail "the program ended: $(grep -v '^\[' "$log")"
# Follows the requests on the window's surface and its xdg objects: at every commit once a
# buffer has been attached, the geometry and the size hints in effect.
told=$(TITLE=$title python3 - "$log" <<'EOF'
import os, re, sys
title = os.environ["TITLE"]
surface = xdg = toplevel = None
app_ids, titles, problems = [], [], []
state = {"min": None, "max": None, "geometry": None}
attached, commits = False, 0
for line in open(sys.argv[1], encoding="utf-8", errors="replace"):
    m = re.search(r"-> xdg_wm_base[@#]\d+\.get_xdg_surface\(new id xdg_surface[@#](\d+), wl_surface[@#](\d+)\)", line)
    if m and xdg is None:
        xdg, surface = m.group(1), m.group(2)
    m = re.search(r"-> xdg_surface[@#](\d+)\.get_toplevel\(new id xdg_toplevel[@#](\d+)\)", line)
    if m and m.group(1) == xdg:
        toplevel = m.group(2)
    m = re.search(r"-> xdg_toplevel[@#](\d+)\.(set_app_id|set_title)\(\"(.*)\"\)$", line)
    if m and m.group(1) == toplevel:
        (app_ids if m.group(2) == "set_app_id" else titles).append(m.group(3))
    m = re.search(r"-> xdg_toplevel[@#](\d+)\.set_(min|max)_size\((\d+), (\d+)\)", line)
    if m and m.group(1) == toplevel:
        state[m.group(2)] = (int(m.group(3)), int(m.group(4)))
    m = re.search(r"-> xdg_surface[@#](\d+)\.set_window_geometry\((\d+), (\d+), (\d+), (\d+)\)", line)
    if m and m.group(1) == xdg:
        state["geometry"] = (int(m.group(4)), int(m.group(5)))
    if re.search(r"-> wl_surface[@#]%s\.attach\(wl_buffer" % surface, line):
        attached = True
    if attached and re.search(r"-> wl_surface[@#]%s\.commit\(\)" % surface, line):
        commits += 1
        if state != {"min": (570, 356), "max": (570, 356), "geometry": (570, 356)}:
            problems.append("commit %d: %s" % (commits, state))
    if "error" in line and "wl_display" in line:
        problems.append(line.strip())
if app_ids != ["io.github.quessa.Vantorel"]: problems.append("app_id %s" % app_ids)
if titles != [title]: problems.append("titles %s" % titles)
if commits == 0: problems.append("no frame committed")
print("%d frames" % commits if not problems else "; ".join(problems))
sys.exit(1 if problems else 0)
EOF
) || fail "natively: $told"
kill "$app"
ok "natively: app_id io.github.quessa.Vantorel, the exact title, minimum and maximum size 570 x 356, and $told committed at 570 x 356"

# ---- Weston's X11 backend: a seat to click with ----
start_xvfb xd 1280x800x24
export DISPLAY=$xd
wl=vantorel-x11-$$
start_weston "$wl" --backend=x11-backend.so --width=1024 --height=700 --debug --xwayland
xwayland=$(wait_for 15 grep -q 'xserver listening on display' "$work/$wl.log" &&
  sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$work/$wl.log" | head -n1)
[[ -n $xwayland ]] || fail "weston started no X server: $(cat "$work/$wl.log")"
# Where weston's output shows on the X screen.
wait_for 15 eval 'output=$(xdotool search --class "^Weston Compositor$" 2>/dev/null | head -n1); [[ -n $output ]]' ||
  fail "weston's output did not show on the X screen"
eval "$(xdotool getwindowgeometry --shell "$output")"
ox=$X oy=$Y
# Weston's X11 backend follows the pointer by the distance it moves from where it last entered
# the output. Xvfb starts with its pointer in the middle of the screen, inside the output, so
# weston would place every later position off by that much (and a click meant for the window
# lands on its panel): the pointer leaves the output and comes back, and weston knows where it is.
xdotool mousemove --sync $((ox + WIDTH + 10)) $((oy + HEIGHT + 10)) mousemove --sync $((ox + 1)) $((oy + HEIGHT - 1))

# Sets wx wy ww wh: the window's surface in the output, as weston's scene graph has it; false
# while the window is not in it (not yet shown, or minimised).
native_window() {
  local found
  found=$(WAYLAND_DISPLAY=$wl timeout 5 weston-debug scene-graph 2>/dev/null |
    TITLE=$title python3 -c '
import os, re, sys
lines = sys.stdin.read().splitlines()
key = "top-level window '\''%s'\'' of io.github.quessa.Vantorel" % os.environ["TITLE"]
for i, line in enumerate(lines):
    if key in line:
        m = re.search(r"position: \((-?\d+), (-?\d+)\) -> \((-?\d+), (-?\d+)\)", lines[i + 1])
        x, y, x2, y2 = map(int, m.groups())
        print(x, y, x2 - x, y2 - y)
        sys.exit(0)
sys.exit(1)') || return 1
  read -r wx wy ww wh <<<"$found"
}
# Qt's title bar (its bradient decoration): 30 pixels high, the buttons 18 wide with 5 between
# them and 8 from the right edge, centred on the bar. Clicks on the X screen.
title_button() {  # close, maximise or minimise
  local index
  case $1 in close) index=0 ;; maximise) index=1 ;; minimise) index=2 ;; esac
  xdotool mousemove --sync $((ox + wx + ww - 8 - 18 * index - 5 * index - 9)) $((oy + wy + 15)) click 1
}
# A point of the client area, in logical pixels from its top-left corner (Qt's borders: 3 at the
# left, 30 at the top).
client_click() {
  xdotool mousemove --sync $((ox + wx + 3 + $1)) $((oy + wy + 30 + $2)) click --repeat "${3:-1}" --delay 80 1
}
native_type_into() {
  client_click "$1" "$2"
  xdotool key --clearmodifiers ctrl+a BackSpace
  xdotool type --delay 20 "$3"
}
native_picture_shown() {
  local colours
  colours=$("$probe" colours root $((ox + wx + 3 + 21)) $((oy + wy + 30 + 54)) 158 105 2>/dev/null) || return 1
  ((colours > 20))
}
native_copy_gives() {
  local x=$1 y=$2 expected=$3 got
  for _ in $(seq 40); do
    client_click "$x" "$y" 2
    got=$(WAYLAND_DISPLAY=$wl timeout 5 wl-paste --no-newline 2>/dev/null || true)
    [[ $got == "$expected" ]] && return 0
    sleep 0.2
  done
  echo "wl-paste: '$got', expected '$expected'" >&2
  return 1
}
at_rest() {  # the window where it was, 570 x 356, the program running
  local expected=$1
  native_window && [[ "$wx $wy $ww $wh" == "$expected" ]] && kill -0 "$app" 2>/dev/null
}
protocol_error() { grep -v '^\[' "$log" | grep -i -E 'error|fatal' || true; }

start_native
wait_for 30 native_window || fail "natively: the window never showed"
shown="$wx $wy $ww $wh"
[[ $ww == 570 && $wh == 356 ]] || fail "natively: the window is $ww x $wh"
sleep 1
"$probe" shot root "$shots/wayland-native.png" $((ox + wx)) $((oy + wy)) 570 356 || fail "screenshot"

title_button maximise
sleep 1
wait_for 5 at_rest "$shown" || fail "after the maximise button: $(native_window && echo "$wx $wy $ww $wh"); $(protocol_error)"
grep -q 'unset_maximized' "$log" || fail "the maximise was never taken back"
ok "natively: Qt's maximise button leaves the window at 570 x 356 where it was, the program running"

# The picture box, without a picture, shows the face colour.
picture_colour() { "$probe" pixel root $((ox + wx + 3 + 100)) $((oy + wy + 30 + 112)); }
face=$(picture_colour)
client_click 300 100
for keys in super+shift+m super+shift+f; do
  xdotool key "$keys"
  sleep 1
  wait_for 5 at_rest "$shown" ||
    fail "after weston's $keys: $(native_window && echo "$wx $wy $ww $wh"); $(protocol_error)"
done
grep -q 'unset_fullscreen' "$log" || fail "full screen was never taken back"
[[ $(picture_colour) == "$face" ]] || fail "natively: the picture box turned $(picture_colour)"
ok "natively: weston's maximise and full-screen keys leave the window as it was, drawn whole"

start_stand_in
native_type_into "${address_box[@]}" "http://127.0.0.1:$port/file/7"
client_click "${captcha_button[@]}"
wait_for 30 native_picture_shown || fail "natively: no captcha picture"
code=$(fetch /test/code)
native_type_into "${code_box[@]}" "$code"
xdotool key Return
wait_for 10 journal_has $'^POST\t/guest_loginV2.php' || fail "natively: no login request"
native_copy_gives "${plain_box[@]}" "$plain_address" || fail "natively: plain address"
native_copy_gives "${thunder_box[@]}" "$thunder_address" || fail "natively: Thunder address"
native_copy_gives "${flashget_box[@]}" "$flashget_address" || fail "natively: FlashGet address"
ok "natively: a whole retrieval, the three addresses read with wl-paste byte for byte"
"$probe" shot root "$shots/wayland-native-retrieved.png" $((ox + wx)) $((oy + wy)) 570 356 || fail "screenshot"

title_button minimise
wait_for 5 eval '! native_window' || fail "natively: the minimise button left the window shown"
sleep 1
kill -0 "$app" || fail "natively: the minimise button ended the program: $(protocol_error)"
ok "natively: the minimise button hides the window, the program running"
kill "$app"

start_native
wait_for 30 native_window || fail "natively: the window never showed"
sleep 1
title_button close
await_exit 10
[[ $status == 0 ]] || fail "natively: the close button ended the program with exit code $status"
ok "natively: the close button ends the program with exit code 0"
stop_stand_in

# ---- XWayland: both displays set, the program on X11 ----
DISPLAY=$xwayland WAYLAND_DISPLAY=$wl WAYLAND_DEBUG=1 "$program" >"$work/xwayland.log" 2>&1 &
app=$!
track_pid "$app"
export DISPLAY=$xwayland
wait_for 30 eval 'win=$(window_of "$app"); [[ -n $win ]]' || fail "XWayland: no window"
wait_for 10 eval '[[ $(map_state "$win") == IsViewable ]]' || fail "XWayland: the window was never shown"
! grep -q 'xdg_toplevel' "$work/xwayland.log" || fail "XWayland: the window went to Wayland"
[[ $(xdotool getwindowname "$win") == "$title" ]] || fail "XWayland: title $(xdotool getwindowname "$win")"
[[ $(xprop -id "$win" WM_CLASS) == 'WM_CLASS(STRING) = "vantorel", "\344\275\240\346\210\221eirfgiowrtg"' ]] ||
  fail "XWayland: class $(xprop -id "$win" WM_CLASS)"
# The two largest sizes follow the first paint.
wait_for 10 eval '"$probe" icon "$win" packaging/icons/256x256/io.github.quessa.Vantorel.png >/dev/null' ||
  fail "XWayland: the icon is not the packaged one"
# weston draws its frame around the window; what it reports of it varies by release (weston 14
# counts its shadow in, more than the window can give up), so the outer size is only shown.
read -r _ _ _ w h <<<"$(outer "$win")"
sleep 1
DISPLAY=$xd "$probe" shot root "$shots/wayland-xwayland.png" || fail "screenshot"
close_program
ok "XWayland: on X11 with its title, class and icon, $w x $h with the frame weston reports; closed with exit code 0"

echo "wayland: all passed"
