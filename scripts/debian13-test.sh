#!/usr/bin/env bash
# The README's two commands on a fresh Debian 13 (trixie) machine, as a newcomer meets them: a
# minimal Debian 13 root made with `debootstrap --variant=minbase` from the Debian mirror this
# machine's apt uses, with only git, make, sudo and ca-certificates, and a user who is not root
# but may use sudo. The user clones this repository's committed HEAD afresh and runs `make run`,
# which must end at once with the one-line no-display message and a non-zero exit code, and then
# `make test`, which must pass. Last, the Debian 13 package that `make test` built is installed
# with apt, started, and removed.
#
#   scripts/debian13-test.sh
#
# The root is made once under build/roots/trixie and reused while it is sound: the Debian packages
# that `make run` and `make test` install there stay between runs, the clone and its builds never.
# Needs root (debootstrap, chroot, mounts); started as another user it asks sudo.
#
# The run takes place in a mount namespace and a PID namespace of its own: everything it mounts
# and every process it starts ends with it on any path out, an error, Ctrl-C and kill included.
# A trap unmounts and ends its own processes, by their ids, on the way out as well.
#
# Environment: FUZZ_SECONDS and CMAKE_BUILD_PARALLEL_LEVEL go on to the inner `make test`. DEBIAN13_MIRROR names a mirror other
# than apt's. DEBIAN13_TEST_MINUTES (default 60) bounds the inner `make test`. The inner run sets
# VANTOREL_SKIP_DEBIAN13=1, so that its `make test` does not start this script again, and
# VANTOREL_SKIP_WINDOWS=1, so that it leaves out the Windows cross-build.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

release=trixie
user=newcomer
hostname=debian13
root=$repo/build/roots/$release
script=$repo/scripts/debian13-test.sh

say() { printf 'debian13: %s\n' "$*"; }
fail() {
  printf 'debian13: FAILED: %s\n' "$*" >&2
  exit 1
}

# The Debian mirror this machine's apt uses, as "ARCHIVE SECURITY": the address of the source
# whose suite is this machine's own release, and of the one whose suite is its -security (or "-"
# when there is none). apt reads sources.list and sources.list.d/*.list (one-line format) and
# sources.list.d/*.sources (deb822); files with other names it ignores, and so does this.
host_mirrors() {
  local codename
  codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
  [[ -n $codename ]] || return 1
  {
    shopt -s nullglob
    local one_line=(/etc/apt/sources.list /etc/apt/sources.list.d/*.list)
    local deb822=(/etc/apt/sources.list.d/*.sources)
    # "deb [options] URI SUITE COMPONENTS...": one "URI SUITE" line for each.
    for f in "${one_line[@]}"; do
      [[ -r $f ]] && sed -e 's/#.*//' -e 's/\[[^]]*\]//' "$f" | awk '$1 == "deb" { print $2, $3 }'
    done
    # Paragraphs of fields; "Types: deb" with "URIs:" and "Suites:", each possibly a list.
    for f in "${deb822[@]}"; do
      [[ -r $f ]] && awk '
        function flush(   i, j, u, s) {
          if (types ~ /(^| )deb( |$)/ && enabled !~ /^no$/) {
            nu = split(uris, u, " "); ns = split(suites, s, " ")
            for (i = 1; i <= nu; i++) for (j = 1; j <= ns; j++) print u[i], s[j]
          }
          types = uris = suites = enabled = ""
        }
        /^#/ { next }
        /^[ \t]*$/ { flush(); next }
        /^[A-Za-z-]+:/ {
          key = tolower(substr($0, 1, index($0, ":") - 1)); value = substr($0, index($0, ":") + 1)
          gsub(/^[ \t]+|[ \t]+$/, "", value)
          if (key == "types") types = value
          else if (key == "uris") uris = value
          else if (key == "suites") suites = value
          else if (key == "enabled") enabled = tolower(value)
        }
        END { flush() }' "$f"
    done
  } | awk -v archive="$codename" -v security="$codename-security" '
    { sub(/\/+$/, "", $1) }
    $2 == archive && !a { a = $1 }
    $2 == security && !s { s = $1 }
    END { if (!a) exit 1; print a, (s ? s : "-") }'
}

# ---- On the host: root, the commit, the mirror, then the namespaces ---------------------------
if [[ ${1:-} != --in-namespace ]]; then
  if [[ $(id -u) -ne 0 ]]; then
    say "debootstrap, chroot and mounts need root: asking sudo"
    exec sudo --preserve-env=FUZZ_SECONDS,CMAKE_BUILD_PARALLEL_LEVEL,DEBIAN13_MIRROR,DEBIAN13_TEST_MINUTES \
      -- "$script" "$@"
  fi
  command -v debootstrap >/dev/null || fail "no debootstrap: scripts/install-deps.sh test installs it"
  command -v unshare >/dev/null || fail "no unshare (util-linux)"

  # The repository may belong to another user than root: these git calls only read it.
  git=(git -c safe.directory="*")
  commit=$("${git[@]}" rev-parse HEAD)
  [[ -z $("${git[@]}" status --porcelain --untracked-files=no) ]] ||
    say "note: the work tree has uncommitted changes; the run tests the commit $commit alone"

  if [[ -n ${DEBIAN13_MIRROR:-} ]]; then
    mirrors="$DEBIAN13_MIRROR -"
  else
    mirrors=$(host_mirrors) ||
      fail "no Debian mirror found in this machine's apt sources: set DEBIAN13_MIRROR"
  fi

  # The clone's source: a bundle of HEAD (and its branch, so that the clone checks that out).
  mkdir -p "$repo/build/roots"
  bundle=$repo/build/roots/vantorel.bundle
  branch=$("${git[@]}" symbolic-ref -q HEAD || true)
  "${git[@]}" bundle create "$bundle" HEAD ${branch:+"$branch"} 2>/dev/null ||
    fail "could not bundle HEAD"

  say "commit $commit, mirror ${mirrors% *}, root $root"
  exec unshare --mount --propagation private --uts --pid --fork --kill-child --mount-proc -- \
    "$script" --in-namespace "$commit" "$bundle" $mirrors
fi

# ---- In the namespaces -------------------------------------------------------------------------
commit=$2 bundle=$3 mirror=$4 security_mirror=$5
started=$SECONDS
declare -A took=()

# Mount points in the order they were mounted; the trap unmounts them in reverse.
mounted=()
session=""
# The processes of this PID namespace other than this script (its first) and their zombies.
others() {
  local p state
  for p in /proc/[0-9]*; do
    p=${p#/proc/}
    [[ $p == 1 || $p == "$BASHPID" ]] && continue
    read -r state 2>/dev/null <"/proc/$p/stat" || continue
    state=${state##*) }
    [[ ${state%% *} != Z ]] && echo "$p"
  done
}
cleanup() {
  local status=$? i
  trap - EXIT INT TERM HUP
  if [[ -n $session ]] && kill -0 "$session" 2>/dev/null; then
    kill -TERM "$session" 2>/dev/null || true
    wait "$session" 2>/dev/null || true
  fi
  # What the run left running in the root: every process in this PID namespace but this one is
  # the run's own. End them by id, so that the mounts are no longer in use: asked first, then
  # forced after 5 s.
  local leftover
  mapfile -t leftover < <(others)
  if [[ ${#leftover[@]} -gt 0 ]]; then
    echo "debian13: ending what the run left running: $( (ps -o pid=,comm= -p "${leftover[*]}" 2>/dev/null || echo "${leftover[*]}") | xargs)" >&2
    kill -TERM "${leftover[@]}" 2>/dev/null || true
    for ((i = 0; i < 50; i++)); do
      mapfile -t leftover < <(others)
      [[ ${#leftover[@]} -eq 0 ]] && break
      sleep 0.1
    done
    [[ ${#leftover[@]} -eq 0 ]] || kill -KILL "${leftover[@]}" 2>/dev/null || true
  fi
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    umount "${mounted[i]}" 2>/dev/null || umount --lazy "${mounted[i]}" ||
      echo "debian13: could not unmount ${mounted[i]}" >&2
  done
  rm -f "$bundle"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

mount_in() { # TARGET then mount(8)'s arguments
  local target=$1
  shift
  mkdir -p "$target"
  mount "$@" "$target"
  mounted+=("$target")
}

# Anything mounted under a path that is about to be removed would be removed with it.
assert_nothing_mounted_under() {
  if awk -v p="$1/" '{ if (index($5 "/", p) == 1) found = 1 } END { exit !found }' /proc/self/mountinfo; then
    fail "something is mounted under $1: not removing it"
  fi
}

in_root() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LC_ALL=C.UTF-8 "$@"; }

# A root is sound when its making finished (the mark), it is trixie, dpkg has nothing half done and
# the user is there.
root_is_sound() {
  [[ -f $root/.made-by-debian13-test ]] &&
    grep -qx 'VERSION_CODENAME=trixie' "$root/etc/os-release" 2>/dev/null &&
    [[ -z $(in_root dpkg --audit 2>&1) ]] &&
    in_root id "$user" >/dev/null 2>&1
}

make_root() {
  local new=$root.new
  assert_nothing_mounted_under "$new"
  rm -rf "$new"
  say "making a minimal Debian 13 root with debootstrap from $mirror"
  debootstrap --variant=minbase --include=git,make,sudo,ca-certificates "$release" "$new" "$mirror" \
    >"$repo/build/roots/debootstrap.log" 2>&1 ||
    { tail -n 30 "$repo/build/roots/debootstrap.log" >&2; fail "debootstrap did not finish"; }
  # The sources of an installed Debian 13: the release, its updates and its security updates.
  rm -f "$new/etc/apt/sources.list"
  {
    printf 'Types: deb\nURIs: %s\nSuites: %s %s-updates\nComponents: main\n' "$mirror" "$release" "$release"
    printf 'Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg\n'
    if [[ $security_mirror != - ]]; then
      printf '\nTypes: deb\nURIs: %s\nSuites: %s-security\nComponents: main\n' "$security_mirror" "$release"
      printf 'Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg\n'
    fi
  } >"$new/etc/apt/sources.list.d/debian.sources"
  # A user in group sudo, whose sudo asks no password: the run has nobody to type one.
  chroot "$new" /usr/sbin/useradd --create-home --shell /bin/bash --groups sudo "$user"
  printf '%s ALL=(ALL:ALL) NOPASSWD: ALL\n' "$user" >"$new/etc/sudoers.d/$user"
  chmod 0440 "$new/etc/sudoers.d/$user"
  date -u +%FT%TZ >"$new/.made-by-debian13-test"
  assert_nothing_mounted_under "$root"
  rm -rf "$root"
  mv "$new" "$root"
}

# The file systems a running Debian has, made for the root rather than bound from the host: the
# root sees its own processes, a /dev of its own with the usual devices, fresh /tmp and /run.
mount_root() {
  mount_in "$root/proc" -t proc proc
  mount_in "$root/sys" -t sysfs -o ro,nosuid,nodev,noexec sysfs
  mount_in "$root/dev" -t tmpfs -o mode=755,nosuid tmpfs
  local node
  for node in "null 1 3" "zero 1 5" "full 1 7" "random 1 8" "urandom 1 9" "tty 5 0"; do
    set -- $node
    mknod -m 666 "$root/dev/$1" c "$2" "$3"
  done
  ln -s /proc/self/fd "$root/dev/fd"
  ln -s /proc/self/fd/0 "$root/dev/stdin"
  ln -s /proc/self/fd/1 "$root/dev/stdout"
  ln -s /proc/self/fd/2 "$root/dev/stderr"
  mount_in "$root/dev/pts" -t devpts -o newinstance,ptmxmode=0666,mode=0620,gid=5,nosuid,noexec devpts
  ln -s pts/ptmx "$root/dev/ptmx"
  mount_in "$root/dev/shm" -t tmpfs -o mode=1777,nosuid,nodev tmpfs
  mount_in "$root/tmp" -t tmpfs -o mode=1777,nosuid,nodev tmpfs
  mount_in "$root/run" -t tmpfs -o mode=755,nosuid,nodev tmpfs
  mkdir -m 1777 "$root/run/lock"
  cp -L /etc/resolv.conf "$root/etc/resolv.conf"
  # A host name of its own (the UTS namespace's), which the root's /etc/hosts resolves, as the
  # installer writes it: sudo looks it up.
  hostname "$hostname"
  printf '%s\n' "$hostname" >"$root/etc/hostname"
  printf '127.0.0.1\tlocalhost\n127.0.1.1\t%s\n::1\tlocalhost ip6-localhost ip6-loopback\n' \
    "$hostname" >"$root/etc/hosts"
}

# Runs a shell command in the root as the user, from a login shell as a new user has it: the
# user's HOME, PATH and shell, no display, no terminal, no locale chosen. Output goes through
# `stamp`, which puts the time since the command started before test.sh's step lines, the start of
# each installation and the start of each build.
as_user() {
  local command=$1
  (
    env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin chroot "$root" /usr/sbin/runuser -l "$user" -c "$command" \
      </dev/null 2>&1 | stamp
    exit "${PIPESTATUS[0]}"
  ) &
  session=$!
  local status=0
  wait "$session" || status=$?
  session=""
  return "$status"
}
stamp() {
  local from=$SECONDS line
  while IFS= read -r line; do
    if [[ $line == "== "* || $line == "Installing: "* || $line == "[1/"* ]]; then
      printf '[%5d s] %s\n' $((SECONDS - from)) "$line"
    else
      printf '%s\n' "$line"
    fi
  done | tee -a "$log"
}

timed() { # NAME COMMAND...: runs the command and keeps its duration under NAME
  local name=$1 from=$SECONDS status=0
  shift
  "$@" || status=$?
  took[$name]=$((SECONDS - from))
  return "$status"
}

report() {
  local name
  say "durations, in seconds:"
  for name in "root" "apt upgrade" "make run" "make test" "package install"; do
    [[ -n ${took[$name]:-} ]] && printf '  %-16s %5d\n' "$name" "${took[$name]}"
  done
  printf '  %-16s %5d\n' "whole run" $((SECONDS - started))
}

log=$repo/build/roots/debian13-test.log
: >"$log"

if root_is_sound; then
  say "reusing the root made $(cat "$root/.made-by-debian13-test")"
  took[root]=0
else
  timed root make_root
fi
fresh_root=0
in_root dpkg-query -W -f='${Status}' lintian 2>/dev/null | grep -q 'install ok installed' || fresh_root=1

mount_root
say "updating the root's packages"
timed "apt upgrade" in_root bash -c 'apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get -y -qq upgrade' \
  >>"$log" 2>&1 || fail "apt-get upgrade in the root failed: see $log"

# A new home for the user on every run, and in it a fresh clone: nothing built before is reused.
assert_nothing_mounted_under "$root/home/$user"
rm -rf "$root/home/$user"
cp -a "$root/etc/skel" "$root/home/$user"
chmod 700 "$root/home/$user"
chroot "$root" chown -R "$user:$user" "/home/$user"
install -m 644 "$bundle" "$root/tmp/vantorel.bundle"

exports="export VANTOREL_SKIP_DEBIAN13=1 VANTOREL_SKIP_WINDOWS=1"
for passed_on in FUZZ_SECONDS CMAKE_BUILD_PARALLEL_LEVEL; do
  [[ -n ${!passed_on:-} ]] && exports+=" $passed_on=$(printf %q "${!passed_on}")"
done

say "cloning $commit as $user and running make run"
run_status=0
timed "make run" as_user "$exports
  git clone -q -c advice.detachedHead=false /tmp/vantorel.bundle vantorel && cd vantorel &&
  [ \"\$(git rev-parse HEAD)\" = $commit ] && make run" || run_status=$?
# The program's line, then make's line for the program's exit code 1.
no_display='vantorel: no display to show the window on (neither DISPLAY nor WAYLAND_DISPLAY is set)'
make_said=$(tail -n 2 "$log")
[[ $run_status -ne 0 ]] || fail "make run ended with exit code 0 without a display"
[[ $(head -n 1 <<<"$make_said") == "$no_display" ]] ||
  fail "make run did not end with the no-display line: $make_said"
[[ $(tail -n 1 <<<"$make_said") =~ ^make:\ \*\*\*\ \[Makefile:[0-9]+:\ run\]\ Error\ 1$ ]] ||
  fail "make run did not end with the program's exit code 1: $make_said"
[[ $(grep -cF "$no_display" "$log") -eq 1 ]] || fail "make run said the no-display line more than once"
say "make run ended with the no-display line and exit code $run_status"
# On a new root, make run installs what building and running need, and no test tool.
if [[ $fresh_root -eq 1 ]]; then
  for tool in lintian clang-19 xvfb libgtest-dev; do
    if in_root dpkg-query -W -f='${Status}' "$tool" 2>/dev/null | grep -q 'install ok installed'; then
      fail "make run installed the test tool $tool"
    fi
  done
  say "make run installed no test tools"
fi

minutes=${DEBIAN13_TEST_MINUTES:-60}
say "running make test as $user (at most $minutes minutes)"
timed "make test" as_user "$exports
  cd vantorel && timeout --kill-after=30s ${minutes}m make test" || {
  report
  fail "make test failed in the Debian 13 root: see the output above, or $log"
}

# The package make test built installs with apt and starts: it finds its libraries.
say "installing the Debian 13 package with apt"
timed "package install" as_user "
  deb=\$(ls vantorel/build/package/vantorel_*~deb13_*.deb) &&
  sudo DEBIAN_FRONTEND=noninteractive apt-get install -y -qq \"./\$deb\" >/dev/null &&
  { said=\$(vantorel 2>&1); status=\$?; } ;
  sudo apt-get remove -y -qq vantorel >/dev/null &&
  [ \$status -eq 1 ] && [ \"\$said\" = '$no_display' ] && echo \"installed \$deb; it started\"" ||
  fail "the package did not install or start"

report
say "passed: make run and make test on a fresh clone in Debian 13"
