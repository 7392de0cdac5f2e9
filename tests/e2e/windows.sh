#!/usr/bin/env bash
# The Windows program end to end: the real vantorel.exe under Wine on a virtual X screen, against
# the service's stand-in, driven as a user drives it with xdotool, with no window manager and
# under openbox, at 96 and at 144 dots per inch (Wine's LogPixels), and once in a locale whose
# ANSI code page is not 936; and once from a folder where DLLs of system DLLs' names have been
# planted beside it, none of which may be loaded. What Windows itself says about the window (its class, its outer
# rectangle, the clipboard's CF_TEXT) comes from the window test program run as a probe in the
# program's Wine session.
#
#   tests/e2e/windows.sh [--screenshots DIR]   (DIR gets windows-96dpi.png and windows-144dpi.png)
#
# The program is built with the stand-in's address as its service host (the windows preset in
# build/windows-e2e, on the libraries build/windows made); the stand-in is the Linux one. Wine
# runs in a prefix of its own, made afresh, whose Wine server ends with the run; with
# E2E_WINE_BUILD=BUILD, in BUILD's prefix as it is (the Windows tests' own, say, which saves
# making one). Every wait is bounded; only processes this script started are ended, by their ids.
set -euo pipefail
cd "$(dirname "$0")/../.."

screenshots=""
if [[ ${1:-} == --screenshots ]]; then
  screenshots=$(realpath -m "$2")
  mkdir -p "$screenshots"
fi

e2e_name=windows
source tests/e2e/common.sh

winbuild=build/windows-e2e
exe=$winbuild/src/ui/win/vantorel.exe
wine_build=${E2E_WINE_BUILD:-$winbuild}  # whose Wine prefix the program runs in
window_tests=build/windows/tests/window_tests.exe
planted_dll=build/windows/tests/planted.dll

if ! in_own_x; then
  build_e2e  # the stand-in and the X11 probe, and the port
  cmake --preset windows >/dev/null
  cmake --build --preset windows --target window_tests planted_dll
  cmake --preset windows -B "$winbuild" -DVANTOREL_SERVICE_HOST="127.0.0.1:$port" \
    -DVANTOREL_THIRD_PARTY="$PWD/build/windows/third_party" -DVANTOREL_BUILD_TESTS=OFF >/dev/null
  cmake --build "$winbuild" --target vantorel
  # A Wine server still running would keep the display it was started on.
  scripts/windows-wine.sh "$wine_build" --stop
  [[ -n ${E2E_WINE_BUILD:-} ]] || rm -rf "$winbuild/wineprefix"
  scripts/windows-wine.sh "$wine_build" --prepare
  E2E_PORT=$port E2E_SCREENSHOTS=$screenshots rerun_in_xvfb "1024x768x24 -noreset -nolisten tcp"
fi

# ---- Inside the X server ------------------------------------------------------------------------

port=$E2E_PORT
# A failure leaves a picture of the whole screen beside the screenshots, when they are asked for.
shot_of_failure() {
  [[ -z $E2E_SCREENSHOTS ]] || "$probe" shot root "$E2E_SCREENSHOTS/windows-failed.png" 0 0 1024 768 2>/dev/null
}
fail_hooks+=(shot_of_failure)
stop_wine() { scripts/windows-wine.sh "$wine_build" --stop; }
cleanup_hooks+=(stop_wine)

wine_in_session() { scripts/windows-wine.sh "$wine_build" "$@"; }
probe() { wine_in_session "$window_tests" --probe "$1" 2>/dev/null | tr -d '\r'; }

# The Windows program; $app is its process, $win its X window once shown. The argument, if any,
# is a locale other than the one Wine runs in here. $run_exe, when set, is another copy of the
# program to start, in its own folder, with Wine's DLL overrides $dll_overrides added.
start_windows_program() {
  local root=$PWD program=${run_exe:-$exe}
  (cd "$(dirname "$program")" &&
    VANTOREL_WINE_LANG=${1:-} WINEDLLOVERRIDES=${dll_overrides:-} \
      exec "$root/scripts/windows-wine.sh" "$(realpath -m "$root/$wine_build")" \
      "$(realpath -m "$root/$program")") 2>>"$work/program.err" &
  app=$!
  track_pid "$app"
  win=""
  wait_for 30 eval 'win=$(xdotool search --name "BY:Quessa" 2>/dev/null | head -n1); [[ -n $win ]]' ||
    fail "no window appeared"
  wait_for 10 eval '[[ $(map_state "$win") == IsViewable ]]' || fail "the window was never shown"
}

# ---- The window as Windows and as X see it ----
check_window() {
  local where=$1 dpi=$2
  local width=$((570 * dpi / 96)) height=$((356 * dpi / 96)) report
  wait_for 10 eval 'report=$(probe window); [[ -n $report ]]' || fail "$where: the probe found no window"
  [[ $(sed -n 's/^class //p' <<<"$report") == 你我eirfgiowrtg ]] || fail "$where: class: $report"
  [[ $(sed -n 's/^dpi //p' <<<"$report") == "$dpi" ]] || fail "$where: dpi: $report"
  [[ $(sed -n 's/^title //p' <<<"$report") == "$title" ]] || fail "$where: title: $report"
  # Outer size, frame and title bar included, centred on the 1024 x 768 screen.
  [[ $(sed -n 's/^outer //p' <<<"$report") == "$(((1024 - width) / 2)) $(((768 - height) / 2)) $width $height" ]] ||
    fail "$where: outer rectangle: $report"
  # X shows the client area as the window; a window manager draws the frame around it.
  local info
  info=$(xwininfo -id "$win")
  local shown
  shown="$(sed -n 's/^ *Absolute upper-left X: *//p' <<<"$info") $(sed -n 's/^ *Absolute upper-left Y: *//p' <<<"$info")"
  shown+=" $(sed -n 's/^ *Width: *//p' <<<"$info") $(sed -n 's/^ *Height: *//p' <<<"$info")"
  [[ $shown == "$(sed -n 's/^client //p' <<<"$report")" ]] ||
    fail "$where: the X window $shown is not the client area: $report"
  [[ $(xprop -id "$win" _NET_WM_NAME) == "_NET_WM_NAME(UTF8_STRING) = \"$title\"" ]] ||
    fail "$where: title on X: $(xprop -id "$win" _NET_WM_NAME)"
  # The packaged icon at the size this DPI asks for (SM_CXICON), and the small one.
  local big=$((32 * dpi / 96)) icon
  icon=$("$probe" icon "$win" "packaging/icons/${big}x${big}/io.github.quessa.Vantorel.png") ||
    fail "$where: icon: $icon"
  [[ $icon == "$big $((16 * dpi / 96)) "* || $icon == "$((16 * dpi / 96)) $big "* ]] ||
    fail "$where: icon sizes: $icon"
  ok "$where: class, title, icon, outer $width x $height centred, X window = client area"
}

# ---- One retrieval through the window ----
gbk_hex() { printf '%s' "$1" | iconv -f UTF-8 -t GBK | od -An -tx1 | tr -d ' \n'; }
utf8_hex() { printf '%s' "$1" | od -An -tx1 | tr -d ' \n'; }
urlencode() { python3 -c 'import sys, urllib.parse; print(urllib.parse.quote(sys.argv[1], safe=""))' "$1"; }

# Addresses with Chinese in them, so that GBK and UTF-8 differ: the ordinary one goes as the Base64
# of its GBK bytes, as the service sends it; the links stand in the page as UTF-8.
plain_address='http://dl.example/文件/报告 2024.zip'
thunder_address='thunder://迅雷下载/QUFodHRwOi8vZGwuZXhhbXBsZS9aWg=='
flashget_address='Flashget://快车/W0ZMQVNIR0VUXWh0dHA=&1234'
set_addresses() {
  local plain64
  plain64=$(printf '%s' "$plain_address" | iconv -f UTF-8 -t GBK | base64 -w0)
  [[ $(fetch "/test/addresses?plain=$(urlencode "$plain64")&thunder=$(urlencode "$thunder_address")&flashget=$(urlencode "$flashget_address")") == ok ]] ||
    fail "the stand-in took no addresses"
}

# Double-clicks a box until X's clipboard holds `expected` as UTF-8 (the answer may still be on
# its way), then reads the Windows clipboard: CF_TEXT must be its GBK bytes, CF_UNICODETEXT the
# same characters.
copy_reads() {
  local x=$1 y=$2 expected=$3 got="" report
  for _ in $(seq 40); do
    click "$x" "$y" 2
    got=$(timeout 5 xclip -o -selection clipboard -t UTF8_STRING 2>/dev/null || true)
    [[ $got == "$expected" ]] && break
    sleep 0.2
  done
  [[ $got == "$expected" ]] || { echo "X clipboard: '$got', expected '$expected'" >&2; return 1; }
  report=$(probe clipboard)
  [[ $(sed -n 's/^gbk //p' <<<"$report") == "$(gbk_hex "$expected")" ]] ||
    { echo "CF_TEXT: $report, expected GBK $(gbk_hex "$expected")" >&2; return 1; }
  [[ $(sed -n 's/^unicode //p' <<<"$report") == "$(utf8_hex "$expected")" ]] ||
    { echo "CF_UNICODETEXT: $report" >&2; return 1; }
}

retrieve() {
  local where=$1 code logins
  set_addresses
  type_into "${address_box[@]}" "http://127.0.0.1:$port/file/7"
  click "${captcha_button[@]}"
  wait_for 20 picture_shown || fail "$where: no captcha picture"
  code=$(fetch /test/code)
  local login=$'^POST\t/guest_loginV2.php\t.*randcode='"$code"'$'
  logins=$(journal | grep -c -- "$login" || true)
  # The Enter road.
  type_into "${code_box[@]}" "$code"
  xdotool key Return
  wait_for 15 journal_has "$login" $((logins + 1)) ||
    fail "$where: no login request with the code $code; the last requests: $(journal | tail -n 3)"
  copy_reads "${plain_box[@]}" "$plain_address" || fail "$where: plain address"
  copy_reads "${thunder_box[@]}" "$thunder_address" || fail "$where: Thunder address"
  copy_reads "${flashget_box[@]}" "$flashget_address" || fail "$where: FlashGet address"
  ok "$where: a whole retrieval by Enter, three addresses copied byte for byte (UTF-8 on X, GBK in CF_TEXT)"

  # The wrong-code road: the boxes are emptied, a copy gives the empty text.
  local wrong=$'^POST\t/guest_loginV2.php\t.*randcode=9999$' wrongs
  wrongs=$(journal | grep -c -- "$wrong" || true)
  type_into "${code_box[@]}" "9999"
  xdotool key Return
  wait_for 15 journal_has "$wrong" $((wrongs + 1)) || fail "$where: no second login"
  copy_reads "${plain_box[@]}" '' || fail "$where: a wrong code left an address"
  ok "$where: a wrong code leaves no address"
}

screenshot() {  # the window with the frame the window manager draws, into $E2E_SCREENSHOTS/$1
  [[ -n $E2E_SCREENSHOTS ]] || return 0
  local l r t b x y w h info
  IFS=', ' read -r l r t b <<<"$(xprop -id "$win" _NET_FRAME_EXTENTS | sed -n 's/.*= //p')"
  info=$(xwininfo -id "$win")
  x=$(sed -n 's/^ *Absolute upper-left X: *//p' <<<"$info")
  y=$(sed -n 's/^ *Absolute upper-left Y: *//p' <<<"$info")
  w=$(sed -n 's/^ *Width: *//p' <<<"$info")
  h=$(sed -n 's/^ *Height: *//p' <<<"$info")
  "$probe" shot root "$E2E_SCREENSHOTS/$1" $((x - l)) $((y - t)) $((w + l + r)) $((h + t + b)) ||
    fail "screenshot $1"
  ok "screenshot in $E2E_SCREENSHOTS/$1"
}

close_windows_program() {
  scripts/close-window.py "$win"
  await_exit "${1:-15}"
  [[ $status == 0 ]] || fail "the program ended with exit code $status"
}

start_openbox() {
  openbox --sm-disable >"$work/openbox.log" 2>&1 &
  wm=$!
  track_pid "$wm"
  wait_for 10 eval 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' || fail "openbox did not start"
}
stop_openbox() {
  kill "$wm"
  wait "$wm" || true
}

# Under openbox: the window can be neither maximised nor resized; a double-click on its title bar
# leaves it as it was.
check_managed() {
  local where=$1 before after extents t
  before=$(probe window | grep '^outer')
  wait_for 5 eval 'extents=$(xprop -id "$win" _NET_FRAME_EXTENTS | sed -n "s/.*= //p"); [[ -n $extents ]]' ||
    fail "$where: the window manager gave no frame"
  t=$(cut -d, -f3 <<<"$extents" | tr -d ' ')
  local x y
  x=$(xwininfo -id "$win" | sed -n 's/^ *Absolute upper-left X: *//p')
  y=$(xwininfo -id "$win" | sed -n 's/^ *Absolute upper-left Y: *//p')
  xdotool mousemove --sync $((x + 200)) $((y - t / 2)) click --repeat 2 --delay 60 1
  ! wait_for 1 eval 'xprop -id "$win" _NET_WM_STATE | grep -q MAXIMIZED' ||
    fail "$where: a double-click on the title bar maximised the window"
  after=$(probe window | grep '^outer')
  [[ $after == "$before" ]] || fail "$where: the double-click on the title bar moved it: $before -> $after"
  ! xprop -id "$win" _NET_WM_ALLOWED_ACTIONS | grep -q -E 'MAXIMIZE|RESIZE' ||
    fail "$where: the window can be maximised or resized: $(xprop -id "$win" _NET_WM_ALLOWED_ACTIONS)"
  ok "$where: neither maximised nor resized by the window manager"
}

# ---- DLLs planted beside the program ----
# A folder as a Downloads folder may be: the program, and beside it a DLL that leaves a marker
# when loaded, under the names of DLLs that Windows looks for in a program's folder first, as they
# are not among its known DLLs: UxTheme (the window's themes), CRYPT32 and bcrypt (TLS through
# Schannel). Wine is told to take those from there before its own, as Windows does. Started from
# that folder, the program goes through a whole retrieval and a share page over https, which
# brings Schannel and its DLLs in; it ends as ever, no marker appears, and every DLL in the
# process comes from elsewhere.
# Schannel in the program's process ($modules: what the probe found there last).
schannel_loaded() {
  modules=$(probe modules)
  grep -q -i '\\secur32\.dll$' <<<"$modules" && grep -q -i '\\schannel\.dll$' <<<"$modules"
}
planted_run() {
  local folder=$winbuild/downloads modules
  rm -rf "$folder"
  mkdir -p "$folder"
  cp "$exe" "$folder/vantorel.exe"
  local name
  for name in UxTheme CRYPT32 bcrypt; do cp "$planted_dll" "$folder/$name.dll"; done
  run_exe=$folder/vantorel.exe dll_overrides="uxtheme,crypt32,bcrypt=n,b" start_windows_program
  retrieve "planted DLLs"

  local https_shares
  [[ $(fetch "/test/fault?target=share&fault=$(urlencode 'https, self-signed')") == ok ]] ||
    fail "planted DLLs: the stand-in took no fault"
  https_shares=$(journal | grep -c $'^GET\t/file/8' || true)
  type_into "${address_box[@]}" "http://127.0.0.1:$port/file/8"
  click "${captcha_button[@]}"
  wait_for 15 journal_has $'^GET\t/file/8' $((https_shares + 1)) ||
    fail "planted DLLs: the share page was not asked for"
  # Schannel in the process: the https page was tried. Each look is a probe run under Wine.
  local tries=20
  until schannel_loaded; do
    ((--tries > 0)) || fail "planted DLLs: Schannel was not used; the process has: $modules"
    sleep 1
  done
  fetch /test/clear >/dev/null
  ! grep -i '\\downloads\\' <<<"$modules" | grep -v -i '\\vantorel\.exe$' ||
    fail "planted DLLs: a DLL was loaded from the program's folder"
  close_windows_program
  local markers
  markers=$(cd "$folder" && ls -- *.ran 2>/dev/null || true)
  [[ -z $markers ]] || fail "planted DLLs: loaded and run: $markers"
  ok "planted DLLs: a whole retrieval and an https share page; no DLL of the program's folder loaded"
}

# ---- The runs ----
start_stand_in

# 96 DPI, no window manager: the window, a retrieval, closed by the window system's close request.
start_windows_program
check_window "96 dpi" 96
scale=1
retrieve "96 dpi"
close_windows_program
ok "96 dpi: closed with exit code 0"

# Under openbox: the same window framed by the manager, closed with Alt+F4 as a user closes it.
start_openbox
start_windows_program
check_window "openbox" 96
check_managed "openbox"
screenshot windows-96dpi.png
timeout 5 xdotool windowactivate --sync "$win" || fail "the window manager did not activate the window"
xdotool key --clearmodifiers alt+F4
await_exit 15
[[ $status == 0 ]] || fail "closed with alt+F4: exit code $status"
ok "openbox: alt+F4 ends it with exit code 0"

# 144 DPI: Wine's LogPixels, in a Wine session started afresh, since Wine reads it at start.
stop_wine
wine_in_session reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 144 /f >/dev/null 2>&1 ||
  fail "could not set LogPixels"
stop_wine
start_windows_program
check_window "144 dpi" 144
scale=1.5
retrieve "144 dpi"
screenshot windows-144dpi.png
close_windows_program
stop_openbox
stop_wine
wine_in_session reg delete 'HKCU\Control Panel\Desktop' /v LogPixels /f >/dev/null 2>&1 || true
stop_wine
ok "144 dpi: closed with exit code 0"

# A locale whose ANSI code page is 1252: CF_TEXT's GBK bytes would read as other characters
# there; the addresses still reach X whole, from CF_UNICODETEXT.
scale=1
start_windows_program C.UTF-8
retrieve "code page 1252"
close_windows_program

planted_run
stop_stand_in

echo "windows: all passed"
