#!/usr/bin/env bash
# What window managers may do to the window, and how it comes back: under a manager of the
# probe's own that reports its frame and the window's place late, openbox, i3 (the window
# floating, as i3 floats a window of fixed size) and kwin (kwin_x11), each on an Xvfb screen of
# its own size, and under sway, a tiling manager (headless, the program on its
# XWayland). Under the X11 managers, fresh starts each left alone: the window settles centred
# at 570 x 356 outer, the frame included, however the manager's events came in. Then under
# all, full-screen, maximise and tile requests, each undone again, made once the window has
# settled and right after start in fresh starts. Each time the window stays mapped, comes back
# at 570 x 356 outer where it was, and the program runs; a tiled, stretched window keeps its
# controls at their places; then closing the window ends the program with exit code 0.
#
#   tests/e2e/window_managers.sh   (E2E_FRESH_STARTS fresh starts with a request each, default 20
#                                   under openbox and sway and a fifth of that under i3 and
#                                   kwin; E2E_PLACEMENTS fresh starts left alone, default 6
#                                   under openbox and half that under i3 and kwin;
#                                   E2E_MANAGERS the managers to try, default
#                                   "slow openbox i3 kwin sway"; screenshots go to
#                                   build/screenshots/)
set -euo pipefail
cd "$(dirname "$0")/../.."
e2e_name=window-managers
source tests/e2e/common.sh
build_e2e
fresh_starts=${E2E_FRESH_STARTS:-20}
placements=${E2E_PLACEMENTS:-6}
managers=" ${E2E_MANAGERS:-slow openbox i3 kwin sway} "
shots=build/screenshots
mkdir -p "$shots"
private_runtime "$work/runtime"

# Stretched over a tile, the controls stay where the form puts them: the picture box's left
# border (its frame line, then the face colour inside) at 9 + 11 pixels from the client's left.
controls_in_place() {
  local line inside
  line=$("$probe" pixel "$win" 20 100) && inside=$("$probe" pixel "$win" 24 100) &&
    [[ $line != "$inside" && $line == "$frame_line" ]]
}
mapped() { [[ $(outer "$win") == viewable* ]]; }
# Under a manager that frames every window ($framed_by_manager set), an unframed window is not at
# rest, wherever it is.
at_rest() {
  [[ $(outer "$win") == "$rest" ]] && kill -0 "$app" 2>/dev/null &&
    { [[ -z ${framed_by_manager:-} ]] || framed; }
}
framed() { ! xwininfo -id "$win" -tree 2>/dev/null | grep -q '^ *Parent window id: .*(the root window)'; }
has_state() { xprop -id "$win" _NET_WM_STATE | grep -q "_NET_WM_STATE_$1"; }

# One request made and undone: the request's name ($1), and whether the window has settled
# ($2); $request_$1 and $undo_$1 say how, $took_$1 when it took effect.
request_and_undo() {
  local name=$1 when=$2
  "request_$name"
  # A manager may refuse a request for a window of fixed size: wait a while for it to take.
  if wait_for 1 "took_$name"; then
    mapped || fail "$manager, $when: the window is not mapped while $name"
    [[ $name != tile ]] || controls_in_place || fail "$manager, $when: tiled, the controls moved"
    [[ $when != settled ]] || { sleep 0.5 && screenshot "$shots/$manager-$name.png"; }
  else
    [[ $when != settled ]] || echo "$e2e_name: $manager did not take the $name request"
  fi
  "undo_$name"
  wait_for 5 at_rest || fail "$manager, $when: after $name undone the window is $(outer "$win"), not $rest"
}

# Fresh starts, each left alone: wherever the manager's events put the window on the way, it
# ends centred at 570 x 356. Counts the starts that did not, for a manager that races only now
# and then.
try_placements() {
  local starts=${1:-$placements} round wrong=0 first=""
  rest="viewable $expected_place 570 356"
  for ((round = 0; round < starts; round++)); do
    start_program "${program_environment[@]}"
    if ! wait_for 5 at_rest; then
      ((++wrong))
      [[ -n $first ]] || first=$(outer "$win")
    fi
    close_program
  done
  ((wrong == 0)) || fail "$manager: $wrong of $starts fresh starts did not end at $rest (the first: $first)"
  ok "$manager: $starts fresh starts left alone, each ended at $rest"
}

# The settled window, then fresh starts with a request right after each start.
try_requests() {
  local name
  start_program "${program_environment[@]}"
  sleep 1
  rest=$(outer "$win")
  # Where the manager places a window is its own choice where the manager says so.
  [[ -n $expected_place ]] || expected_place=$(cut -d' ' -f2-3 <<<"$rest")
  [[ $rest == "viewable $expected_place 570 356" ]] ||
    fail "$manager: the settled window is $rest, not at $expected_place, 570 x 356"
  frame_line=$("$probe" pixel "$win" 20 100)
  screenshot "$shots/$manager.png"
  for name in "${requests[@]}"; do
    request_and_undo "$name" settled
  done
  ok "$manager: ${requests[*]} once settled, each undone: 570 x 356 at $expected_place again"
  close_program

  local starts=${1:-$fresh_starts}
  for ((round = 0; round < starts; round++)); do
    name=${requests[round % ${#requests[@]}]}
    start_program "${program_environment[@]}"
    request_and_undo "$name" "right after start $round"
    close_program
  done
  ok "$manager: a request right after start, undone, $starts fresh starts: 570 x 356 at $expected_place again, closed with exit code 0 each time"
}

# The centred place on a screen of WIDTHxHEIGHT: each half truncated toward zero.
centred_on() {
  local width=${1%x*} height=${1#*x}
  echo "$(((width - 570) / 2)) $(((height - 356) / 2))"
}
# Starts Xvfb at $1 for the manager to come, and waits for a manager on it once that is started.
screen_for() {
  start_xvfb xd "$1x24"
  export DISPLAY=$xd
  expected_place=$(centred_on "$1")
}
await_manager() {
  wait_for 20 eval 'xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"' ||
    fail "$manager did not start: $(tail -n 5 "$work/$manager.log")"
}
# Managers keep their settings and caches in a home of their own here, never the user's.
manager_home=$work/manager-home
mkdir -p "$manager_home"
manager_environment=(HOME="$manager_home" XDG_CONFIG_HOME="$manager_home/.config"
  XDG_CACHE_HOME="$manager_home/.cache" XDG_DATA_HOME="$manager_home/.local/share")

# The requests X11 managers take through _NET_WM_STATE.
request_fullscreen() { "$probe" state "$win" add FULLSCREEN; }
undo_fullscreen() { "$probe" state "$win" remove FULLSCREEN; }
took_fullscreen() { has_state FULLSCREEN; }
request_maximise() { "$probe" state "$win" add MAXIMIZED_VERT MAXIMIZED_HORZ; }
undo_maximise() { "$probe" state "$win" remove MAXIMIZED_VERT MAXIMIZED_HORZ; }
took_maximise() { has_state MAXIMIZED; }
# Tiling to a half of the screen, as managers with tiling keys do: maximised in height only.
request_tile() { "$probe" state "$win" add MAXIMIZED_VERT; }
undo_tile() { "$probe" state "$win" remove MAXIMIZED_VERT; }
took_tile() { has_state MAXIMIZED_VERT; }
program_environment=()
screenshot() { "$probe" shot root "$1"; }

# ---- A manager that answers late, in either order ----
# The probe's manager draws a frame of 3, 3, 24, 3 at once but reports it, and where it put the
# window, only after the delays given: the frame first, the place first, or both long after the
# window was shown. Two fresh starts each; before the placement followed the manager's events,
# about half of them ended off their place or size.
if [[ $managers == *" slow "* ]]; then
  screen_for 1280x1024
  for delays in "0 300" "300 0" "600 200"; do
    manager="slow manager (frame after ${delays% *} ms, place after ${delays#* } ms)"
    read -r -a delay <<<"$delays"
    "$probe" slow-manager "${delay[@]}" >"$work/slow.log" 2>&1 &
    slow_manager=$!
    track_pid "$slow_manager"
    wait_for 10 eval 'xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"' ||
      fail "the slow manager did not start: $(cat "$work/slow.log")"
    framed_by_manager=1 try_placements 2
    kill "$slow_manager"
    wait "$slow_manager" 2>/dev/null || true
    xprop -root -remove _NET_SUPPORTING_WM_CHECK
  done
fi

# ---- openbox ----
if [[ $managers == *" openbox "* ]]; then
  manager=openbox
  screen_for 1280x1024
  env "${manager_environment[@]}" openbox --sm-disable >"$work/openbox.log" 2>&1 &
  track_pid $!
  await_manager
  requests=(fullscreen maximise tile)
  try_placements
  try_requests
fi

# ---- i3, the window floating ----
if [[ $managers == *" i3 "* ]]; then
  manager=i3
  screen_for 1025x769
  # The font sets the title bar's height; i3's own configuration would start a bar and more.
  printf 'font pango:monospace 8\n' >"$work/i3.config"
  env "${manager_environment[@]}" i3 -c "$work/i3.config" >"$work/i3.log" 2>&1 &
  track_pid $!
  await_manager
  # i3 does not maximise; its full screen is the request a user makes of it.
  requests=(fullscreen)
  try_placements $((placements / 2))
  try_requests $((fresh_starts / 5))
fi

# ---- kwin ----
if [[ $managers == *" kwin "* ]]; then
  manager=kwin
  screen_for 1025x769
  # Without compositing, which on Xvfb would draw every frame in software; without a session
  # bus, which kwin can do without.
  env -u DBUS_SESSION_BUS_ADDRESS "${manager_environment[@]}" KWIN_COMPOSE=N kwin_x11 \
    >"$work/kwin.log" 2>&1 &
  track_pid $!
  await_manager
  requests=(fullscreen maximise tile)
  try_placements $((placements / 2))
  try_requests $((fresh_starts / 5))
fi

# ---- sway, the program on its XWayland ----
if [[ $managers == *" sway "* ]]; then
# sway will not run as root: then it runs as nobody, and lets root's programs use its X display.
sway_home=$(mktemp -d)
cleanup_hooks+=(remove_sway_home)
remove_sway_home() { rm -rf "$sway_home"; }
as_sway=()
if [[ $(id -u) == 0 ]]; then
  as_sway=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
  chown nobody:nogroup "$sway_home"
fi
chmod 700 "$sway_home"
cat >"$sway_home/config" <<EOF
xwayland enable
output HEADLESS-1 resolution 1280x800
exec sh -c 'echo "\$DISPLAY \$WAYLAND_DISPLAY" > $sway_home/displays'
EOF
[[ ${#as_sway[@]} == 0 ]] || chown nobody:nogroup "$sway_home/config"
export SWAYSOCK=$sway_home/sway.sock
env -i PATH="$PATH" HOME="$sway_home" XDG_RUNTIME_DIR="$sway_home" SWAYSOCK="$SWAYSOCK" \
  WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
  "${as_sway[@]}" sway -c "$sway_home/config" >"$work/sway.log" 2>&1 &
track_pid $!
wait_for 15 test -s "$sway_home/displays" || fail "sway did not start: $(tail -n 5 "$work/sway.log")"
read -r xwayland sway_wayland <"$sway_home/displays"
export DISPLAY=$xwayland
if [[ ${#as_sway[@]} != 0 ]]; then
  install -m 755 -o nobody "$probe" "$sway_home/x11_probe"
  wait_for 15 "${as_sway[@]}" "$sway_home/x11_probe" allow-user root ||
    fail "sway's X server did not let root in"
fi
manager=sway
# sway centres a floating window with its own title bar, which X11 does not hear of; its
# releases differ in how.
expected_place=""
program_environment=(WAYLAND_DISPLAY="$sway_home/$sway_wayland")
# Right after start sway may not know the window by its process yet.
sway_command() { wait_for 5 swaymsg -q "[pid=$app] $1" 2>/dev/null || fail "sway refused: $1"; }
request_fullscreen() { sway_command "fullscreen enable"; }
undo_fullscreen() { sway_command "fullscreen disable"; }
# What sway's tree says of the program's window: "fullscreen" or "floating", or neither.
sway_says() {
  swaymsg -t get_tree | python3 -c '
import json, sys
def find(node):
    if node.get("pid") == int(sys.argv[1]):
        return node
    for child in node.get("nodes", []) + node.get("floating_nodes", []):
        found = find(child)
        if found: return found
node = find(json.load(sys.stdin)) or {}
print("fullscreen" if node.get("fullscreen_mode") else "", "floating" if node.get("type") == "floating_con" else "")
' "$app" | grep -qw "$1"
}
took_fullscreen() { sway_says fullscreen; }
# sway floats a window of fixed size; tiling it stretches it over the workspace.
request_tile() { sway_command "floating disable"; }
undo_tile() { sway_command "floating enable"; }
took_tile() { ! sway_says floating; }
# grim, where it is installed, takes the picture a Wayland compositor shows.
screenshot() { ! command -v grim >/dev/null || WAYLAND_DISPLAY=$sway_home/$sway_wayland grim "$1"; }
try_requests
fi

echo "window-managers: all passed"
