#!/usr/bin/env bash
# Builds the libraries the Windows build links, with MinGW-w64, into DIR/prefix:
#   libpsl    static, for libcurl's cookie engine, with the list of Debian's publicsuffix package
#             (installed on this machine) compiled in;
#   libcurl   static, TLS through Schannel (Windows' own TLS and certificate store), HTTP only;
#   giflib    static;
#   cpp-httplib's single header, for the tests' servers;
#   GoogleTest from /usr/src/googletest, the same sources as the Linux build's.
# libpsl, libcurl, giflib and cpp-httplib come from Debian's source packages of the release this machine
# runs, fetched with apt through a private sources list and state folder under DIR, so that the
# machine's own apt configuration is neither needed nor touched. apt checks the files against the
# release's signed index; dpkg-source applies Debian's patches (security fixes among them).
#
# Usage: scripts/windows-third-party.sh DIR
# A library already in DIR/prefix is not built again: remove DIR to start afresh.
set -euo pipefail

[[ $# -eq 1 ]] || { echo "usage: $0 DIR" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
root=$(realpath -m "$1")
prefix=$root/prefix
toolchain=$here/../cmake/mingw-w64-x86_64.cmake
jobs=${VANTOREL_JOBS:-2}
mkdir -p "$root" "$prefix"

# One build at a time in DIR.
exec 9>"$root/.lock"
flock 9

built() { [[ -e $prefix/.built-$1 ]]; }
if built psl && built curl && built giflib && built httplib && built googletest; then exit 0; fi

log() { printf 'windows third party: %s\n' "$*" >&2; }
# Runs a build step with its output in a log file, shown only when it fails.
quietly() {
  local name=$1
  shift
  if ! "$@" >"$root/$name.log" 2>&1; then
    tail -n 40 "$root/$name.log" >&2
    log "$name failed; the whole log is $root/$name.log"
    exit 1
  fi
}

# ---- Debian's sources --------------------------------------------------------------------

. /etc/os-release
codename=${VERSION_CODENAME:?no release code name in /etc/os-release}
apt_dir=$root/apt
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$root/src"
cat >"$apt_dir/sources.list" <<EOF
deb-src http://deb.debian.org/debian $codename main
deb-src http://deb.debian.org/debian $codename-updates main
deb-src http://deb.debian.org/debian-security $codename-security main
EOF
apt_options=(
  -o "Dir::Etc::SourceList=$apt_dir/sources.list" -o Dir::Etc::SourceParts=/dev/null
  -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache" -o Debug::NoLocking=1
  -o APT::Sandbox::User=root
)
if ! built psl || ! built curl || ! built giflib || ! built httplib; then
  log "fetching the source index of $codename"
  quietly apt-update apt-get "${apt_options[@]}" update
fi
# Unpacks the newest source of Debian package $1 into source_dir.
unpack() {
  local package=$1
  rm -f "$root/src/${package}"_*
  (cd "$root/src" && quietly "apt-source-$package" apt-get "${apt_options[@]}" source \
    --download-only "$package")
  source_dir=$root/src/$package
  rm -rf "$source_dir"
  quietly "unpack-$package" dpkg-source -x "$root/src/${package}"_*.dsc "$source_dir"
}

# ---- libpsl ------------------------------------------------------------------------------

# libcurl refuses a cookie whose domain is a public suffix (Domain=co.uk, Domain=com.cn) only when
# it has libpsl, as Debian's libcurl has. This one has the list of this machine's publicsuffix
# package compiled in and reads no file (it names none); it needs no IDNA library, since the
# names libcurl asks about are in ASCII form.
suffix_list=/usr/share/publicsuffix/public_suffix_list.dat
if ! built psl; then
  unpack libpsl
  log "building libpsl (static, the list compiled in)"
  # Debian builds it with Autotools from a tree without a configure script; its two source files
  # need little configuring, so they are compiled here as its build would compile them.
  build=$root/build-psl
  rm -rf "$build"
  mkdir -p "$build" "$prefix/include" "$prefix/lib"
  version=$(cat "$source_dir/version.txt")
  IFS=. read -r major minor patch <<<"$version"
  sed -e "s/@LIBPSL_VERSION@/$version/" -e "s/@LIBPSL_VERSION_MAJOR@/$major/" \
    -e "s/@LIBPSL_VERSION_MINOR@/$minor/" -e "s/@LIBPSL_VERSION_PATCH@/$patch/" \
    -e "s/@LIBPSL_VERSION_NUMBER@/$(printf '0x%02x%02x%02x' "$major" "$minor" "$patch")/" \
    "$source_dir/include/libpsl.h.in" >"$prefix/include/libpsl.h"
  cat >"$build/config.h" <<EOF
#define PACKAGE_VERSION "$version"
#define ENABLE_BUILTIN 1
#define HAVE_UNISTD_H 1
#define HAVE_STDINT_H 1
#define HAVE_DIRENT_H 1
EOF
  # The list becomes the library's table by a script of libpsl's own.
  quietly psl-dafsa python3 "$source_dir/src/psl-make-dafsa" --output-format=cxx+ \
    "$suffix_list" "$build/suffixes_dafsa.h"
  # The table names the list it came from, a path of this machine; libpsl would read a file of
  # that name on the user's machine if one newer than the table were there. It names none.
  sed -i 's/^static const char _psl_filename\[\] = .*;$/static const char _psl_filename[] = "";/' \
    "$build/suffixes_dafsa.h"
  grep -q '^static const char _psl_filename\[\] = "";$' "$build/suffixes_dafsa.h"
  objects=()
  for file in psl lookup_string_in_fixed_set; do
    quietly "psl-$file" x86_64-w64-mingw32-gcc-posix -O2 -DHAVE_CONFIG_H -DBUILDING_PSL \
      -DPSL_STATIC '-DPSL_DISTFILE=""' -I"$build" -I"$prefix/include" \
      -c "$source_dir/src/$file.c" -o "$build/$file.o"
    objects+=("$build/$file.o")
  done
  rm -f "$prefix/lib/libpsl.a"
  quietly psl-archive x86_64-w64-mingw32-ar rcs "$prefix/lib/libpsl.a" "${objects[@]}"
  touch "$prefix/.built-psl"
  # A libcurl built before, without it, is built again.
  rm -f "$prefix/.built-curl"
fi

# ---- libcurl -----------------------------------------------------------------------------

if ! built curl; then
  unpack curl
  log "building libcurl (Schannel, static)"
  rm -rf "$root/build-curl"
  # Only what the request worker uses: HTTP and HTTPS, cookies, proxies, Schannel with
  # Windows' certificate store. No compression is asked for, so none is built.
  quietly curl-configure cmake -S "$source_dir" -B "$root/build-curl" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF -DBUILD_CURL_EXE=OFF \
    -DBUILD_TESTING=OFF -DENABLE_MANUAL=OFF -DCURL_ENABLE_EXPORT_TARGET=ON \
    -DHTTP_ONLY=ON -DCURL_DISABLE_LDAP=ON -DCURL_DISABLE_ALTSVC=ON -DCURL_DISABLE_HSTS=ON \
    -DCURL_DISABLE_NTLM=ON -DENABLE_UNIX_SOCKETS=OFF \
    -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DCURL_USE_LIBSSH2=OFF -DCURL_ZLIB=OFF \
    -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DUSE_NGHTTP2=OFF -DUSE_LIBIDN2=OFF -DUSE_WIN32_IDN=OFF \
    -DCURL_USE_LIBPSL=ON -DLIBPSL_INCLUDE_DIR="$prefix/include" \
    -DLIBPSL_LIBRARY="$prefix/lib/libpsl.a" -DCMAKE_C_FLAGS=-DPSL_STATIC
  quietly curl-build cmake --build "$root/build-curl" -j "$jobs" --target install
  touch "$prefix/.built-curl"
fi

# ---- giflib ------------------------------------------------------------------------------

if ! built giflib; then
  unpack giflib
  log "building giflib"
  # The library's own files, as its Makefile lists them (quantize.c is part of it since 5.2).
  objects=()
  rm -rf "$root/build-giflib"
  mkdir -p "$root/build-giflib" "$prefix/include" "$prefix/lib"
  for file in dgif_lib egif_lib gifalloc gif_err gif_font gif_hash openbsd-reallocarray quantize; do
    quietly "giflib-$file" x86_64-w64-mingw32-gcc-posix -O2 -std=gnu99 -c \
      "$source_dir/$file.c" -o "$root/build-giflib/$file.o"
    objects+=("$root/build-giflib/$file.o")
  done
  rm -f "$prefix/lib/libgif.a"
  quietly giflib-archive x86_64-w64-mingw32-ar rcs "$prefix/lib/libgif.a" "${objects[@]}"
  cp "$source_dir/gif_lib.h" "$prefix/include/"
  touch "$prefix/.built-giflib"
fi

# ---- cpp-httplib -------------------------------------------------------------------------

if ! built httplib; then
  unpack cpp-httplib
  log "installing cpp-httplib's header"
  mkdir -p "$prefix/include" "$prefix/lib/pkgconfig"
  # The whole library in one header; Debian's binary package carries it split in two.
  cp "$source_dir/httplib.h" "$prefix/include/"
  version=$(sed -n 's/^#define CPPHTTPLIB_VERSION "\(.*\)"/\1/p' "$source_dir/httplib.h")
  cat >"$prefix/lib/pkgconfig/cpp-httplib.pc" <<EOF
prefix=$prefix
includedir=\${prefix}/include

Name: cpp-httplib
Description: A C++ HTTP server and client library in one header (no TLS)
Version: $version
Libs: -lws2_32
Cflags: -I\${includedir}
EOF
  touch "$prefix/.built-httplib"
fi

# ---- GoogleTest --------------------------------------------------------------------------

if ! built googletest; then
  log "building GoogleTest from /usr/src/googletest"
  rm -rf "$root/build-googletest"
  quietly googletest-configure cmake -S /usr/src/googletest -B "$root/build-googletest" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON
  quietly googletest-build cmake --build "$root/build-googletest" -j "$jobs" --target install
  touch "$prefix/.built-googletest"
fi
