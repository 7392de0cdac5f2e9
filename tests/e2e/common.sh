# What the end-to-end scripts share: the build pointed at a free port for the service's stand-in,
# bounded waits and the rest of scripts/lib.sh, running again inside an X server of their own,
# the stand-in, starting and closing the real program, clicking and typing into
# its window with xdotool and reading its clipboard. Sourced by the scripts in this folder, from
# the source tree's top (the scripts cd there). Each script names itself in $e2e_name.
#
# Every wait is bounded; only processes a script started are ended, by their ids (track_pid).
# E2E_BUILD names another build folder than build/e2e (for another system's root, say).
# E2E_PROGRAM runs another build of the program (an older one, say) with the rest of the build.

build=${E2E_BUILD:-build/e2e}

# A home inside the build folder, the one make test gives every step: the window managers' logs
# and settings and the desktop's caches stay out of the user's home when a script runs alone too.
export HOME=$PWD/build/home
export XDG_CONFIG_HOME=$HOME/.config XDG_CACHE_HOME=$HOME/.cache XDG_DATA_HOME=$HOME/.local/share \
  XDG_STATE_HOME=$HOME/.local/state
mkdir -p "$HOME"
program=${E2E_PROGRAM:-$build/src/ui/qt/vantorel}
probe=$build/tests/x11_probe
stand_in_program=$build/tests/vantorel_stand_in

# fail, wait_for, private_runtime.
source scripts/lib.sh
fail_prefix="$e2e_name: FAILED: "
ok() { echo "$e2e_name: ok: $*"; }

# ---- Processes this script started, ended by their ids when it ends ----
pids=()
work=$(mktemp -d)
cleanup_hooks=()
track_pid() { pids+=("$1"); }
cleanup() {
  local pid hook
  for hook in "${cleanup_hooks[@]}"; do "$hook" || true; done
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# Replaces this script with `command` inside an X server of its own, which xvfb-run starts on a
# free display: $1 is the screen (WIDTHxHEIGHTxDEPTH) followed by the server's further options.
# What the script started ends first, and its work folder goes.
exec_in_xvfb() {
  local server=$1; shift
  cleanup
  trap - EXIT
  exec xvfb-run -a -s "-screen 0 $server" "$@"
}
# Runs this script again, without its arguments, inside an X server of its own (exec_in_xvfb's
# $1); what the run inside should know goes in the environment. The run inside is in_own_x.
rerun_in_xvfb() { E2E_INSIDE_X=1 exec_in_xvfb "$1" "$0"; }
in_own_x() { [[ ${E2E_INSIDE_X:-} == 1 ]]; }

# ---- The build: the program with its service host at the stand-in's port ----
free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
configured_port() {
  sed -n 's/^VANTOREL_SERVICE_HOST:STRING=127\.0\.0\.1:\([0-9]*\)$/\1/p' "$build/CMakeCache.txt" 2>/dev/null || true
}
# Sets $port and builds for it; keeps the port the last build was made for while it is free, so
# that nothing is rebuilt.
build_e2e() {
  port=$(configured_port)
  if [[ -z $port || $port == 1 ]] || ! python3 -c "import socket; socket.socket().bind(('127.0.0.1', $port))" 2>/dev/null; then
    port=$(free_port)
  fi
  cmake --preset e2e -B "$build" -DVANTOREL_SERVICE_HOST="127.0.0.1:$port" >/dev/null
  cmake --build "$build" --target vantorel vantorel_stand_in x11_probe
}

# ---- Servers of their own: a virtual X screen, a Wayland compositor ----
# Starts Xvfb on a free display and sets the variable named $1 to it (":N").
start_xvfb() {
  local var=$1 size=${2:-1024x768x24} fifo=$work/xvfb.$RANDOM
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 "$size" -noreset -nolisten tcp 3>"$fifo" >"$work/xvfb.log" 2>&1 &
  track_pid $!
  local number
  read -r -t 10 number <"$fifo" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
  printf -v "$var" ':%s' "$number"
}

# ---- The stand-in ----
fetch() { python3 -c "import sys, urllib.request; sys.stdout.write(urllib.request.urlopen('http://127.0.0.1:$port$1', timeout=5).read().decode())"; }
journal() { fetch /test/journal; }
journal_has() { journal | grep -c -- "$1" | { read -r n; ((n >= ${2:-1})); }; }
start_stand_in() {
  # A stand-in started before left its "ready" here: it must not pass for this one's.
  rm -f "$work/stand_in.out"
  "$stand_in_program" "$port" >"$work/stand_in.out" 2>"$work/stand_in.err" &
  stand_in=$!
  track_pid "$stand_in"
  wait_for 10 grep -qs '^ready$' "$work/stand_in.out" ||
    fail "the stand-in did not start on port $port: $(cat "$work/stand_in.err")"
  session=$(sed -n 's/^session //p' "$work/stand_in.out")
}
stop_stand_in() {
  kill "$stand_in"
  wait "$stand_in" || true
}

# ---- The program on an X display ----
title='Vantorel1.0 (和广告说再见)        BY:Quessa'
window_of() { xdotool search --all --pid "$1" --name 'BY:Quessa' 2>/dev/null | head -n1; }
map_state() { xwininfo -id "$1" 2>/dev/null | sed -n 's/^ *Map State: //p'; }
# Starts the program with the arguments given as its environment's changes ("NAME=VALUE"...);
# $app is its id, $win its window once that is shown.
start_program() {
  env "$@" "$program" 2>>"$work/program.err" &
  app=$!
  track_pid "$app"
  win=""
  wait_for 30 eval 'win=$(window_of "$app"); [[ -n $win ]]' || fail "no window appeared"
  wait_for 10 eval '[[ $(map_state "$win") == IsViewable ]]' || fail "the window was never shown"
}
# Ends with the program's exit code in $status, or fails when it does not end in time.
await_exit() {
  local limit=$1
  wait_for "$limit" eval '! kill -0 "$app" 2>/dev/null' || {
    [[ -n ${E2E_DEBUG:-} ]] && gdb -p "$app" -batch -ex "thread apply all bt" >"$E2E_DEBUG" 2>&1
    fail "the program did not end within ${limit} s"
  }
  status=0
  wait "$app" || status=$?
}
close_program() {
  scripts/close-window.py "$win"
  await_exit "${1:-10}"
  [[ $status == 0 ]] || fail "the program ended with exit code $status"
}

# Positions inside the window's client area, in logical pixels: group box origin plus the
# control's centre. $scale (default 1, QT_SCALE_FACTOR's value) turns them into the screen's.
scale=${scale:-1}
scaled() { awk -v scale="$scale" 'BEGIN { for (i = 1; i < ARGC; i++) printf "%d ", ARGV[i] * scale + 0.5 }' "$@"; }
click() {
  local at
  read -r -a at <<<"$(scaled "$1" "$2")"
  xdotool mousemove --window "$win" "${at[0]}" "${at[1]}" click --repeat "${3:-1}" --delay 80 1
}
address_box=(346 31)     # 编辑框_文件下载页面地址: (9,4) + (137,15) + half of 391 x 24
captcha_button=(240 152) # 按钮_获取验证码
code_box=(410 152)       # 编辑框_验证码
picture=(100 112)        # 图片框1
plain_box=(325 219)      # 编辑框_普通下载地址: (9,187) + (98,20) + half of 437 x 24
thunder_box=(325 254)
flashget_box=(325 288)

type_into() {  # a box's position, then the text that replaces its content
  click "$1" "$2"
  xdotool key --clearmodifiers ctrl+a BackSpace
  xdotool type --delay 8 "$3"
}

clipboard() { timeout 5 xclip -o -selection clipboard 2>/dev/null || true; }
# Double-clicks a box until the clipboard holds `expected` (the answer may still be on its way).
copy_gives() {
  local x=$1 y=$2 expected=$3 got
  for _ in $(seq 40); do
    click "$x" "$y" 2
    got=$(clipboard)
    [[ $got == "$expected" ]] && return 0
    sleep 0.2
  done
  echo "clipboard: '$got', expected '$expected'" >&2
  return 1
}

# The captcha picture's area, in the window's pixels, shows more than a few colours.
picture_shown() {
  local colours
  colours=$("$probe" colours "$win" $(scaled 21 54 158 105) 2>/dev/null) || return 1
  ((colours > 20))
}

# Share address, captcha, code: the three addresses reach the clipboard byte for byte.
plain_address='http://dl.example/files/7/report.zip'
thunder_address='thunder://QUFodHRwOi8vZGwuZXhhbXBsZS9aWg=='
flashget_address='Flashget://W0ZMQVNIR0VUXWh0dHA=&1234'
retrieve_addresses() {
  type_into "${address_box[@]}" "http://127.0.0.1:$port/file/7"
  click "${captcha_button[@]}"
  wait_for 30 picture_shown || fail "no captcha picture"
  code=$(fetch /test/code)
  local logins
  logins=$(journal | grep -c $'^POST' || true)
  type_into "${code_box[@]}" "$code"
  xdotool key Return
  wait_for 10 journal_has $'^POST\t/guest_loginV2.php' $((logins + 1)) || fail "no login request"

  copy_gives "${plain_box[@]}" "$plain_address" || fail "plain address"
  copy_gives "${thunder_box[@]}" "$thunder_address" || fail "Thunder address"
  copy_gives "${flashget_box[@]}" "$flashget_address" || fail "FlashGet address"
}

# The window's outer rectangle as "MAP X Y W H" (x11_probe outer).
outer() { "$probe" outer "$1" 2>/dev/null; }
