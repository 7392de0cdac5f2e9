#!/usr/bin/env bash
# The real program driven as a user drives it, under Xvfb, against the service's stand-in: with
# no window manager and under openbox, typed into and clicked with xdotool, its clipboard read
# with xclip. Then closing it, idle and busy, and its exit code.
#
#   tests/e2e/e2e.sh [--screenshot FILE.png]
#
# The program is built with the stand-in's address as its service host (preset e2e). Every wait
# is bounded; only processes this script started are ended, by their ids.
set -euo pipefail
cd "$(dirname "$0")/../.."

screenshot=""
if [[ ${1:-} == --screenshot ]]; then
  screenshot=$(realpath -m "$2")
fi

e2e_name=e2e
source tests/e2e/common.sh

if ! in_own_x; then
  build_e2e
  E2E_PORT=$port E2E_SCREENSHOT=$screenshot rerun_in_xvfb "1024x768x24 -noreset"
fi

# ---- Inside the X server ------------------------------------------------------------------------

port=$E2E_PORT

# ---- One retrieval, the wrong-code road, and the window's own properties ----
check_window() {
  local manager=$1
  [[ $(xdotool getwindowname "$win") == 'Vantorel1.0 (和广告说再见)        BY:Quessa' ]] ||
    fail "title: $(xdotool getwindowname "$win")"
  # WM_CLASS is STRING; xprop shows its bytes above 0x7F in octal: these are 你我 in UTF-8.
  [[ $(xprop -id "$win" WM_CLASS) == 'WM_CLASS(STRING) = "vantorel", "\344\275\240\346\210\221eirfgiowrtg"' ]] ||
    fail "class: $(xprop -id "$win" WM_CLASS)"

  local info x y w h l=0 r=0 t=0 b=0
  info=$(xwininfo -id "$win")
  x=$(sed -n 's/^ *Absolute upper-left X: *//p' <<<"$info")
  y=$(sed -n 's/^ *Absolute upper-left Y: *//p' <<<"$info")
  w=$(sed -n 's/^ *Width: *//p' <<<"$info")
  h=$(sed -n 's/^ *Height: *//p' <<<"$info")
  if [[ $manager == openbox ]]; then
    local extents
    wait_for 5 eval 'extents=$(xprop -id "$win" _NET_FRAME_EXTENTS | sed -n "s/.*= //p"); [[ -n $extents ]]' ||
      fail "the window manager gave no frame"
    IFS=', ' read -r l r t b <<<"$extents"
    # Fitting the client to the frame moves and resizes it once more.
    wait_for 5 eval 'info=$(xwininfo -id "$win"); [[ $(sed -n "s/^ *Width: *//p" <<<"$info") == $((570 - l - r)) ]]' || true
    # A user's try at maximising it: openbox maximises a resizable window on a double-click on
    # its title bar (and draws a maximise button even on a fixed one, where it does nothing).
    x=$(sed -n 's/^ *Absolute upper-left X: *//p' <<<"$info")
    y=$(sed -n 's/^ *Absolute upper-left Y: *//p' <<<"$info")
    xdotool mousemove --sync $((x + 285 - l)) $((y - t / 2)) click --repeat 2 --delay 60 1
    ! wait_for 1 eval 'xprop -id "$win" _NET_WM_STATE | grep -q MAXIMIZED' ||
      fail "a double-click on the title bar maximised the window"
    info=$(xwininfo -id "$win")
    x=$(sed -n 's/^ *Absolute upper-left X: *//p' <<<"$info")
    y=$(sed -n 's/^ *Absolute upper-left Y: *//p' <<<"$info")
    w=$(sed -n 's/^ *Width: *//p' <<<"$info")
    h=$(sed -n 's/^ *Height: *//p' <<<"$info")
    ! xprop -id "$win" _NET_WM_ALLOWED_ACTIONS | grep -q -E 'MAXIMIZE|RESIZE' ||
      fail "the window can be maximised or resized: $(xprop -id "$win" _NET_WM_ALLOWED_ACTIONS)"
    ! xprop -id "$win" _NET_WM_STATE | grep -q -E 'SKIP_TASKBAR|ABOVE' ||
      fail "the window is kept on top or off the task bar: $(xprop -id "$win" _NET_WM_STATE)"
  fi
  xprop -id "$win" _NET_WM_WINDOW_TYPE | grep -q '_NET_WM_WINDOW_TYPE_NORMAL' ||
    fail "not an ordinary window: $(xprop -id "$win" _NET_WM_WINDOW_TYPE)"
  # Motif hints: functions and decorations, each without resize and maximise (MwmUtil.h): move,
  # minimise and close; border, title, menu and minimise.
  [[ $(xprop -id "$win" _MOTIF_WM_HINTS) == '_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = 0x3, 0x2c, 0x3a, 0x0, 0x0' ]] ||
    fail "Motif hints: $(xprop -id "$win" _MOTIF_WM_HINTS)"
  # The packaged icon, built into the program: every size of packaging/icons/sizes, and its
  # largest image holds the 256-pixel picture. The two largest sizes follow the first paint.
  local icon="" sizes
  sizes=$(<packaging/icons/sizes)
  wait_for 10 eval 'icon=$("$probe" icon "$win" packaging/icons/256x256/io.github.quessa.Vantorel.png) &&
    [[ $icon == "$sizes "* ]]' || fail "icon sizes: $icon"
  # Outer size 570 x 356, centred on the 1024 x 768 screen: ((1024-570)/2, (768-356)/2).
  [[ "$((x - l)),$((y - t)) $((w + l + r))x$((h + t + b))" == "227,206 570x356" ]] ||
    fail "outer geometry $((x - l)),$((y - t)) $((w + l + r))x$((h + t + b)) (frame $l $r $t $b)"
  ok "$manager: title, class, hints, icon and outer geometry"
}

retrieve() {
  local manager=$1 code
  retrieve_addresses

  # The stand-in's side: the session cookie from the share page went with the captcha and the
  # login, and the form body was whole.
  local requests
  requests=$(journal)
  grep -qP "^GET\t/file/7\t\t$" <<<"$requests" || fail "share page request: $requests"
  grep -qP "^GET\t/randcodeV2\.php\tvsession=$session\t$" <<<"$requests" || fail "captcha request: $requests"
  grep -qP "^POST\t/guest_loginV2\.php\tvsession=$session\tfile_id=7&hash_id=9f3cc0de&randcode=$code$" <<<"$requests" ||
    fail "login request: $requests"
  ok "$manager: a whole retrieval, three addresses copied byte for byte"

  if [[ -n $E2E_SCREENSHOT && $manager == openbox ]]; then
    # The frame with it: the outer rectangle on the screen.
    "$probe" shot root "$E2E_SCREENSHOT" 227 206 570 356 || fail "screenshot"
    ok "screenshot in $E2E_SCREENSHOT"
  fi

  type_into "${code_box[@]}" "9999"
  xdotool key Return
  wait_for 10 journal_has $'^POST\t/guest_loginV2.php\t.*randcode=9999$' || fail "no second login request"
  copy_gives "${plain_box[@]}" '' || fail "a wrong code left an address"
  ok "$manager: a wrong code leaves no address"
}

# ---- Faults of the service, met by the real program ----
set_fault() { [[ $(fetch "/test/fault?target=$1&fault=${2// /%20}") == ok ]] || fail "no fault $2"; }
clear_faults() { [[ $(fetch /test/clear) == ok ]] || fail "faults not cleared"; }
picture_empty() {  # one colour where the picture would be
  local colours
  colours=$("$probe" colours "$win" 21 54 158 105 2>/dev/null) || return 1
  ((colours == 1))
}
kib() {  # a size from the program's /proc status, in KiB; fails when there is none
  local value
  value=$(sed -n "s/^$1:[[:space:]]*\([0-9]*\) kB$/\1/p" "/proc/$app/status")
  [[ -n $value ]] || fail "no $1 for the program"
  echo "$value"
}

meet_faults() {
  # A captcha that is an HTML page: the picture box is left empty, the program goes on.
  set_fault captcha "HTML page"
  local captchas
  captchas=$(journal | grep -c $'^GET\t/randcodeV2' || true)
  click "${captcha_button[@]}"
  wait_for 10 journal_has $'^GET\t/randcodeV2' $((captchas + 1)) || fail "no captcha request"
  wait_for 10 picture_empty || fail "an HTML captcha left a picture"
  clear_faults
  ok "a captcha that is an HTML page leaves no picture"

  # A login answer of 200 MB in chunks, no length said: the request fails at its cap, and the program's memory stays
  # within its size before plus twice the cap.
  set_fault login "200 MB chunked body"
  echo 5 >"/proc/$app/clear_refs"  # the peak starts again from here
  local idle logins
  idle=$(kib VmRSS)
  logins=$(journal | grep -c $'^POST' || true)
  type_into "${code_box[@]}" "1234"
  xdotool key Return
  wait_for 20 journal_has $'^POST' $((logins + 1)) || fail "no login request"
  copy_gives "${plain_box[@]}" '' || fail "a 200 MB answer gave an address"
  kill -0 "$app" || fail "the program ended on a 200 MB answer"
  local peak
  peak=$(kib VmHWM)
  ((peak - idle < 2 * 64 * 1024)) || fail "a 200 MB answer took $(((peak - idle) / 1024)) MiB"
  clear_faults
  ok "a 200 MB login answer fails, with $(((peak - idle) / 1024)) MiB over the $((idle / 1024)) MiB before"

  # A login answer without the address markers: the wrong-code road.
  set_fault login "10 MB without markers"
  logins=$(journal | grep -c $'^POST' || true)
  type_into "${code_box[@]}" "1234"
  xdotool key Return
  wait_for 20 journal_has $'^POST' $((logins + 1)) || fail "no login request"
  copy_gives "${plain_box[@]}" '' || fail "a login answer without markers gave an address"
  clear_faults
  ok "a login answer without markers gives no address"

  # And then a normal retrieval succeeds.
  retrieve_addresses
  ok "a normal retrieval after the faults"
}

# The class is in place from the window's first moment: a watcher that sees the window created
# reads only the program's class, up to and after the map.
start_watching_class() {
  "$probe" watch-class 20 >"$work/class.out" 2>&1 &
  watcher=$!
  track_pid "$watcher"
  wait_for 5 grep -q '^watching$' "$work/class.out" || fail "the class watcher did not start"
}
check_class_watched() {
  wait "$watcher" || fail "class watch: $(cat "$work/class.out")"
  local lines
  lines=$(grep -v '^watching$' "$work/class.out")
  grep -q '^mapped 你我eirfgiowrtg$' <<<"$lines" && ! grep -v -q ' 你我eirfgiowrtg$' <<<"$lines" ||
    fail "class seen before the map: $lines"
  ok "$1: the class is 你我eirfgiowrtg from the window's creation to its map"
}

run_user_session() {
  local manager=$1
  start_stand_in
  start_watching_class
  start_program
  check_class_watched "$manager"
  check_window "$manager"
  retrieve "$manager"
  [[ $manager == none ]] && meet_faults
  close_program
  stop_stand_in
  ok "$manager: closed with exit code 0"
}

run_user_session none

openbox --sm-disable >"$work/openbox.log" 2>&1 &
wm=$!
track_pid "$wm"
wait_for 10 eval 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' || fail "openbox did not start"
run_user_session openbox
# Closed as the user closes it: the window manager's close key.
start_stand_in
start_program
timeout 5 xdotool windowactivate --sync "$win" || fail "the window manager did not activate the window"
wait_for 5 eval '[[ $(xdotool getactivewindow) == "$win" ]]' || fail "the window is not active"
xdotool key --clearmodifiers alt+F4
await_exit 10
[[ $status == 0 ]] || fail "closed with alt+F4: exit code $status"
ok "openbox: alt+F4 ends it with exit code 0"
stop_stand_in
kill "$wm"
wait "$wm" || true

# ---- Closing, idle and busy ----
start_stand_in
for round in 1 2 3; do
  start_program
  close_program 5
done
ok "closed before any step: exit code 0, three times"

for round in 1 2; do
  start_program
  before=$(journal | grep -c $'^GET\t/slow/' || true)
  type_into "${address_box[@]}" "http://127.0.0.1:$port/slow/file/7"
  click "${captcha_button[@]}"
  click "${picture[@]}"
  wait_for 10 journal_has $'^GET\t/slow/' $((before + 2)) || fail "the two steps did not start"
  # Both steps wait on an answer ten seconds away; closing must not wait for them.
  close_program 5
done
ok "closed while two steps wait on a silent server: exit code 0 at once, twice"

for round in 1 2; do
  start_program
  type_into "${address_box[@]}" "http://127.0.0.1:$port/file/7"
  # A burst of captcha steps, each writing to the window from its own thread, closed mid-way.
  click "${picture[@]}" 30 &
  clicker=$!
  wait_for 10 journal_has $'^GET\t/randcodeV2' $((round * 10)) || true
  close_program 5
  wait "$clicker" 2>/dev/null || true
done
ok "closed in a burst of steps writing to the window: exit code 0, twice"
stop_stand_in

echo "e2e: all passed"
