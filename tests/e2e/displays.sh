#!/usr/bin/env bash
# Which display the real program takes, and what it says when it has none it can use:
# - with no display, only a Wayland display that refuses or that Qt has no plugin for, an X
#   display that refuses, both refusing, or a platform the user named that cannot start, it
#   prints one line and ends with exit code 1, never by a signal (Qt's abort is 134);
# - given an X display and a Wayland display it runs on X11; given only the Wayland display, or
#   an X display that refuses beside it, natively on Wayland; QT_QPA_PLATFORM, when the user
#   sets it, wins.
#
#   tests/e2e/displays.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
e2e_name=displays
source tests/e2e/common.sh
build_e2e

private_runtime "$work/runtime"

# A compositor of our own, headless, on a socket named for this run.
wayland=vantorel-displays-$$
weston --backend=headless-backend.so --socket="$wayland" --idle-time=0 >"$work/weston.log" 2>&1 &
track_pid $!
wait_for 10 test -S "$runtime/$wayland" || fail "weston did not start: $(cat "$work/weston.log")"
start_xvfb xdisplay

# A socket that is there and refuses: bound, never listening.
python3 -c "import socket, sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])" "$runtime/refusing"
# An X display nobody serves.
for ((n = 900; n < 1000; n++)); do
  [[ -e /tmp/.X11-unix/X$n || -e /tmp/.X$n-lock ]] || break
done
no_x=":$n"

program_path=$PWD/$program
# Runs a command with the displays taken out of the environment and the settings in $1 put in
# (NAME=VALUE, blank-separated); it must end by itself. Leaves $status and what it said, $said.
attempt() {
  local settings
  read -r -a settings <<<"$1"
  shift
  (cd "$work" && ulimit -c unlimited &&
    env -u DISPLAY -u WAYLAND_DISPLAY -u WAYLAND_SOCKET -u QT_QPA_PLATFORM \
      "${settings[@]}" timeout 20 "$@") >"$work/said" 2>&1 &&
    status=0 || status=$?
  said=$(<"$work/said")
}
# The cases without a usable display: what is set, then what the one line must end with.
refusals=(
  "" "(neither DISPLAY nor WAYLAND_DISPLAY is set)"
  "WAYLAND_DISPLAY=vantorel-nobody-$$" ": the Wayland display \"vantorel-nobody-$$\" refused the connection"
  "WAYLAND_DISPLAY=refusing" ": the Wayland display \"refusing\" refused the connection"
  "DISPLAY=$no_x" ": the X display \"$no_x\" refused the connection"
  "DISPLAY=$no_x WAYLAND_DISPLAY=refusing" ": the X display \"$no_x\" refused the connection; the Wayland display \"refusing\" refused the connection"
  "QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY=refusing" ": Qt could not start its platform \"wayland\""
  "QT_QPA_PLATFORM=xcb DISPLAY=$no_x" ": Qt could not start its platform \"xcb\""
  "QT_QPA_PLATFORM=no-such-platform DISPLAY=$xdisplay" ": Qt could not start its platform \"no-such-platform\""
)
for ((i = 0; i < ${#refusals[@]}; i += 2)); do
  attempt "${refusals[i]}" "$program_path"
  [[ $said == "vantorel: no display to show the window on ${refusals[i + 1]}" ||
     $said == "vantorel: no display to show the window on${refusals[i + 1]}" ]] &&
    [[ $(wc -l <<<"$said") == 1 && $status == 1 ]] ||
    fail "with '${refusals[i]}': exit code $status, said: $said"
  ok "with '${refusals[i]:-nothing}': exit code 1 and one line: $said"
done

# Qt's Wayland plugin not installed, the compositor there: the plugins hidden in a mount
# namespace of this run's own, where the system's plugin folder is an empty one. Root makes one
# as it is, anyone else as root of a user namespace; inside a chroot, whose root is no mount of
# its own, no private one can be made, and the case is left out rather than hide the plugins
# from every other process.
platforms=$(qtpaths6 --query QT_INSTALL_PLUGINS)/platforms
mkdir "$work/no-plugins"
namespace=(unshare --mount)
[[ $(id -u) == 0 ]] || namespace=(unshare --map-root-user --mount)
if "${namespace[@]}" true 2>/dev/null; then
  attempt "WAYLAND_DISPLAY=$wayland" "${namespace[@]}" sh -c \
    'mount --bind "$0" "$1" && exec "$2"' "$work/no-plugins" "$platforms" "$program_path"
  [[ $said == "vantorel: no display to show the window on: the Wayland display \"$wayland\" needs Qt's Wayland platform plugin (package qt6-wayland), which is not installed" &&
     $status == 1 ]] || fail "without the Wayland plugin: exit code $status, said: $said"
  ok "without Qt's Wayland plugin: exit code 1 and one line: $said"
else
  echo "displays: left out: without Qt's Wayland plugin (no private mount namespace can be made here)"
fi
[[ -z $(find "$work" -maxdepth 1 -name 'core*' -print -quit) ]] || fail "a core file was left"

# ---- Where the window goes ----
# The window is on the X display when xdotool finds it there; it is a Wayland client when its
# protocol log shows its toplevel. Either way it is then closed by its id.
runs_on() {
  local expected=$1; shift
  local log=$work/wayland.log
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM WAYLAND_DEBUG=1 "$@" "$program" >"$log" 2>&1 &
  app=$!
  track_pid "$app"
  local on=""
  wait_for 30 eval '
    if [[ -n $(DISPLAY=$xdisplay window_of "$app") ]]; then on=x11;
    elif grep -q "xdg_toplevel[@#][0-9]*\.set_app_id" "$log"; then on=wayland; fi
    [[ -n $on ]]' || fail "with '$*': no window anywhere"
  kill "$app"
  wait "$app" 2>/dev/null || true
  [[ $on == "$expected" ]] || fail "with '$*': the window went to $on, not $expected"
  ok "with '$*': the window is on $on"
}
runs_on x11 DISPLAY="$xdisplay" WAYLAND_DISPLAY="$wayland"
runs_on wayland WAYLAND_DISPLAY="$wayland"
runs_on wayland DISPLAY="$no_x" WAYLAND_DISPLAY="$wayland"
runs_on wayland QT_QPA_PLATFORM=wayland DISPLAY="$xdisplay" WAYLAND_DISPLAY="$wayland"
runs_on x11 QT_QPA_PLATFORM=xcb DISPLAY="$xdisplay" WAYLAND_DISPLAY="$wayland"

echo "displays: all passed"
