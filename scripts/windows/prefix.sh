#!/usr/bin/env bash
# Builds the Windows dependency prefix (x86-64, mingw-w64) from Debian's source packages and
# prints where it is. The Windows build finds Qt, OpenSSL, libcurl, pugixml, GoogleTest and
# cpp-httplib there through cmake/mingw-w64-x86_64.cmake; zlib is Debian's libz-mingw-w64-dev.
#
#   scripts/windows/prefix.sh               build it if missing, then print its path
#   scripts/windows/prefix.sh --print-path  print the path only, build nothing
#   nohup scripts/windows/prefix.sh > /tmp/prefix.log 2>&1 &    (a new machine: 30-45 minutes)
#
# Where: ${UPDATER_WIN_PREFIX_ROOT:-${XDG_CACHE_HOME:-$HOME/.cache}/client-updater}/win-prefix-<hash>,
# <hash> being a digest of this script and the toolchain file (versions and flags live here).
# A changed recipe builds a new prefix beside the old ones; remove old ones by hand.
#
# The build runs in win-prefix-<hash>.tmp under a lock (win-prefix-<hash>.lock) and is renamed
# into place only when every package is in, so a killed build never looks finished and two runs
# never build it twice (the second waits, then finds it). A build that stopped half-way goes on
# from its last finished package. Each package logs to win-prefix-<hash>.tmp/logs/<package>.log.
# Sources come through a private APT configuration under <root>/apt (a deb-src copy of this
# machine's Debian sources); the system's sources and lists stay untouched. Missing host
# packages are installed with apt-get (as root, or through sudo).
set -euo pipefail

# ---- The recipe: pinned source versions and flags --------------------------------------------
# The mirror has returned 404 for the newest security versions (openssl 3.0.22-1~deb12u2,
# zlib 1:1.2.13.dfsg-1+deb12u1): keep these pinned to versions it serves.
readonly SRC_QTBASE="qt6-base=6.4.2+dfsg-10"           # same version as the host's Qt tools
readonly SRC_OPENSSL="openssl=3.0.20-1~deb12u2"
readonly SRC_CURL="curl=7.88.1-10+deb12u15"
readonly SRC_PUGIXML="pugixml=1.13-0.2"
readonly SRC_GTEST="googletest=1.12.1-0.2"
readonly SRC_HTTPLIB="cpp-httplib=0.11.4+ds-1+deb12u1"

readonly QTBASE_FLAGS=(
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
    -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
    -DFEATURE_testlib=ON -DFEATURE_sql=OFF -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF
    -DFEATURE_printsupport=OFF -DFEATURE_dbus=OFF
    -DINPUT_opengl=no -DFEATURE_opengl=OFF -DFEATURE_vulkan=OFF
    # direct2d off with DirectWrite 3 on fails at the link of qwindows.dll; the dfsg tarball
    # has no wintab, so no tablet events.
    -DFEATURE_direct2d=OFF -DFEATURE_directwrite3=OFF -DFEATURE_tabletevent=OFF
    -DFEATURE_pkg_config=OFF -DFEATURE_zstd=OFF -DFEATURE_androiddeployqt=OFF
    -DINPUT_openssl=linked -DFEATURE_openssl=ON -DFEATURE_schannel=OFF
)
readonly OPENSSL_CONFIGURE=(mingw64 --cross-compile-prefix=x86_64-w64-mingw32- CC=gcc-posix
    --libdir=lib shared no-tests)
readonly CURL_FLAGS=(
    -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON
    -DCURL_USE_OPENSSL=ON -DCURL_USE_SCHANNEL=OFF -DCURL_ZLIB=ON -DUSE_LIBIDN2=OFF
    -DCURL_USE_LIBSSH2=OFF -DCURL_DISABLE_LDAP=ON -DENABLE_UNICODE=ON -DBUILD_TESTING=OFF
    -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none
)
# Debian leaves these applied after dpkg-source -x; they rename the library for its GnuTLS and
# NSS flavours. Reverted last-applied first.
readonly CURL_REVERT_PATCHES=(99_nss.patch 90_gnutls.patch)
readonly PUGIXML_FLAGS=(-DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF)
readonly GTEST_FLAGS=(-DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF -DBUILD_GMOCK=ON
    -DINSTALL_GTEST=ON -Dgtest_disable_pthreads=ON)
# Header only, with TLS, for the test kit's servers.
readonly HTTPLIB_FLAGS=(-DHTTPLIB_COMPILE=OFF -DHTTPLIB_REQUIRE_OPENSSL=ON
    -DHTTPLIB_USE_BROTLI_IF_AVAILABLE=OFF -DHTTPLIB_USE_ZLIB_IF_AVAILABLE=ON)
# The font the Linux offscreen runs render with; Qt on Windows looks in <prefix>/lib/fonts.
readonly FONT=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf

readonly HOST_PACKAGES=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix
    binutils-mingw-w64-x86-64 mingw-w64-tools wine wine64 libz-mingw-w64-dev
    qt6-base-dev qt6-base-dev-tools cmake ninja-build make perl patch dpkg-dev
    fonts-dejavu-core util-linux coreutils)
# ---- End of the recipe ------------------------------------------------------------------------

readonly TRIPLE=x86_64-w64-mingw32
readonly SYSROOT=/usr/$TRIPLE

SCRIPT_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
readonly SCRIPT="$SCRIPT_DIR/$(basename "${BASH_SOURCE[0]}")"
readonly TOOLCHAIN="$SCRIPT_DIR/../../cmake/mingw-w64-x86_64.cmake"
readonly ROOT="${UPDATER_WIN_PREFIX_ROOT:-${XDG_CACHE_HOME:-$HOME/.cache}/client-updater}"

say() { printf 'prefix.sh: %s\n' "$*" >&2; }
die() { say "$*"; exit 1; }

recipe_hash() {
    cat "$SCRIPT" "$TOOLCHAIN" | sha256sum | cut -c1-12
}

now() { date +%s; }

# ---- Host packages ----------------------------------------------------------------------------
ensure_host_packages() {
    local missing=() p
    for p in "${HOST_PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' ||
            missing+=("$p")
    done
    [[ ${#missing[@]} -eq 0 ]] && return 0
    say "installing host packages: ${missing[*]}"
    local sudo=()
    if [[ $(id -u) -ne 0 ]]; then
        command -v sudo >/dev/null || die "not root and no sudo: install ${missing[*]}"
        sudo=(sudo)
    fi
    local apt=("${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get
        -o DPkg::Lock::Timeout=600 -y --no-install-recommends)
    if ! "${apt[@]}" install "${missing[@]}"; then
        say "install failed; updating the system's package lists once and retrying"
        "${apt[@]}" update && "${apt[@]}" install "${missing[@]}" ||
            die "host packages: apt-get install ${missing[*]} failed"
    fi
}

# ---- Private APT configuration for the sources ------------------------------------------------
# One deb-src line per Debian suite of this machine's sources (one-line and deb822 files).
system_debian_suites() {
    local f
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [[ -f $f ]] || continue
        awk '$1 == "deb" {
                 i = 2; if ($i ~ /^\[/) { while ($i !~ /\]$/) i++; i++ }
                 uri = $i; suite = $(i + 1)
                 if (suite ~ /^bookworm/) print uri, suite
             }' "$f"
    done
    for f in /etc/apt/sources.list.d/*.sources; do
        [[ -f $f ]] || continue
        awk 'function flush() {
                 if (types ~ /(^| )deb( |$)/ && enabled != "no")
                     for (u in uris) for (s in suites) if (s ~ /^bookworm/) print u, s
                 types = ""; enabled = ""; delete uris; delete suites
             }
             /^[ \t]*$/ { flush(); next }
             /^#/ { next }
             { key = tolower($1); sub(/:$/, "", key)
               if (key == "types") { $1 = ""; types = $0 }
               else if (key == "enabled") enabled = $2
               else if (key == "uris") for (i = 2; i <= NF; i++) uris[$i] = 1
               else if (key == "suites") for (i = 2; i <= NF; i++) suites[$i] = 1 }
             END { flush() }' "$f"
    done
}

setup_private_apt() {
    local apt_dir="$ROOT/apt"
    mkdir -p "$apt_dir"/{etc/apt.conf.d,etc/preferences.d,etc/sources.list.d,lists/partial,cache/archives/partial,state}
    local entries
    entries=$(system_debian_suites | sort -u)
    [[ -n $entries ]] || die "sources: no Debian bookworm entry in /etc/apt/sources.list*"
    local keyring=/usr/share/keyrings/debian-archive-keyring.gpg
    local list="$apt_dir/etc/sources.list.new"
    : > "$list"
    local uri suite
    while read -r uri suite; do
        printf 'deb-src [signed-by=%s] %s %s main\n' "$keyring" "$uri" "$suite" >> "$list"
    done <<< "$entries"
    mv "$list" "$apt_dir/etc/sources.list"
    cat > "$apt_dir/apt.conf" <<EOF
Dir::Etc "$apt_dir/etc/";
Dir::Etc::SourceList "$apt_dir/etc/sources.list";
Dir::Etc::SourceParts "$apt_dir/etc/sources.list.d/";
Dir::Etc::Parts "$apt_dir/etc/apt.conf.d/";
Dir::Etc::Preferences "$apt_dir/etc/preferences";
Dir::Etc::PreferencesParts "$apt_dir/etc/preferences.d/";
Dir::Etc::TrustedParts "/etc/apt/trusted.gpg.d/";
Dir::State "$apt_dir/state/";
Dir::State::Lists "$apt_dir/lists/";
Dir::State::status "/var/lib/dpkg/status";
Dir::Cache "$apt_dir/cache/";
APT::Sandbox::User "$(id -un)";
EOF
    export APT_CONFIG="$apt_dir/apt.conf"
}

# Downloads (once, into <root>/sources, shared by every recipe) and extracts one source package.
# $1 = name=version, $2 = destination folder.
fetch_source() {
    local spec=$1 dest=$2 name=${1%%=*} version=${1#*=}
    local dsc="$ROOT/sources/${name}_${version#*:}.dsc"
    if [[ ! -f $dsc ]]; then
        mkdir -p "$ROOT/sources"
        # The private lists are refreshed once, and again when a pinned version is not in them.
        if [[ ! -f $ROOT/apt/lists-updated ]]; then
            apt-get update || return 1
            touch "$ROOT/apt/lists-updated"
        fi
        (cd "$ROOT/sources" && apt-get source --download-only "$spec") ||
        { apt-get update && (cd "$ROOT/sources" && apt-get source --download-only "$spec"); } || {
            say "sources: $spec is not on the mirror (or 404); versions it knows:"
            apt-cache showsrc "$name" 2>/dev/null | grep -E '^Version:' >&2 || true
            return 1
        }
    fi
    rm -rf "$dest"
    dpkg-source --no-check -x "$dsc" "$dest"
}

# ---- Building ---------------------------------------------------------------------------------
# Runs "$@" for package $1 (step $2), output to its log; on failure names the package, the step
# and the log, and shows the log's end.
run() {
    local pkg=$1 what=$2; shift 2
    local log="$WORK/logs/$pkg.log"
    printf '\n==== %s: %s: %s\n' "$(date -u +%T)" "$what" "$*" >> "$log"
    local rc=0
    "$@" >> "$log" 2>&1 || rc=$?
    if [[ $rc -ne 0 ]]; then
        say "FAILED: $pkg: $what (exit $rc); log: $log"
        tail -n 25 "$log" | sed 's/^/    | /' >&2
        return 1
    fi
}

# Each package builds once: a stamp in $WORK/stamps records it with the seconds it took.
package() {
    local pkg=$1 fn=$2
    if [[ -f $WORK/stamps/$pkg ]]; then
        say "$pkg: already built ($(cat "$WORK/stamps/$pkg") s)"
        return 0
    fi
    say "$pkg: building (log: $WORK/logs/$pkg.log)"
    local start; start=$(now)
    : > "$WORK/logs/$pkg.log"
    "$fn" || return 1
    echo $(( $(now) - start )) > "$WORK/stamps/$pkg"
    say "$pkg: done in $(cat "$WORK/stamps/$pkg") s"
}

# A build folder configured by an earlier, stopped run of the same recipe is kept: ninja goes on
# where it stopped (qtbase alone is half an hour).
cmake_package() {   # $1 = package, $2 = source dir, rest = flags
    local pkg=$1 src=$2; shift 2
    local build="$WORK/build/$pkg"
    local configured="$build/.configured-for"
    if [[ ! -f $configured || $(cat "$configured") != "$build" ]]; then
        rm -rf "$build"
        local launcher=()
        if command -v ccache >/dev/null; then
            launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
        fi
        run "$pkg" configure cmake -S "$src" -B "$build" -G Ninja \
            -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DUPDATER_WIN_PREFIX="$STAGE" \
            -DCMAKE_INSTALL_PREFIX="$STAGE" "${launcher[@]}" "$@" || return 1
        echo "$build" > "$configured"
    fi
    run "$pkg" build cmake --build "$build" -j "$JOBS" &&
    run "$pkg" install cmake --install "$build"
}

build_sources() {
    local spec
    for spec in "$SRC_QTBASE" "$SRC_OPENSSL" "$SRC_CURL" "$SRC_PUGIXML" "$SRC_GTEST" "$SRC_HTTPLIB"; do
        run sources "fetch ${spec%%=*}" fetch_source "$spec" "$WORK/src/${spec%%=*}" || return 1
    done
}

build_openssl() {
    local src="$WORK/src/openssl"
    # A rerun starts from clean sources: make leaves objects in the source tree.
    run openssl extract fetch_source "$SRC_OPENSSL" "$src" &&
    ( cd "$src" &&
      run openssl configure ./Configure "${OPENSSL_CONFIGURE[@]}" --prefix="$STAGE" &&
      run openssl build make -j "$JOBS" build_sw &&
      run openssl install make install_sw )
}

build_httplib() {
    cmake_package httplib "$WORK/src/cpp-httplib" "${HTTPLIB_FLAGS[@]}"
}

build_qtbase() {
    cmake_package qtbase "$WORK/src/qt6-base" "${QTBASE_FLAGS[@]}"
}

build_curl() {
    local src="$WORK/src/curl" p
    run curl extract fetch_source "$SRC_CURL" "$src" || return 1
    for p in "${CURL_REVERT_PATCHES[@]}"; do
        run curl "revert $p" patch -d "$src" -R -p1 -i "$src/debian/patches/$p" || return 1
    done
    cmake_package curl "$src" "${CURL_FLAGS[@]}"
}

build_pugixml() {
    cmake_package pugixml "$WORK/src/pugixml" "${PUGIXML_FLAGS[@]}"
}

build_googletest() {
    cmake_package googletest "$WORK/src/googletest" "${GTEST_FLAGS[@]}"
}

build_extras() {
    # zlib1.dll beside the other DLLs, so that bin/ alone is what a Windows program needs.
    run extras "copy zlib1.dll" install -D -m 0644 "$SYSROOT/lib/zlib1.dll" "$STAGE/bin/zlib1.dll" &&
    run extras "copy font" install -D -m 0644 "$FONT" "$STAGE/lib/fonts/$(basename "$FONT")"
}

# Builds the given packages one after another (one "lane").
lane() {
    local pkg
    for pkg in "$@"; do
        package "$pkg" "build_$pkg" || return 1
    done
}

# Lanes run as background jobs with their own process groups, so that a stopped build stops
# its compilers too.
LANE_PIDS=()
stop_lanes() {
    local pid
    for pid in "${LANE_PIDS[@]}"; do
        kill -TERM -- "-$pid" 2>/dev/null || true
    done
}

write_build_info() {
    {
        echo "Windows dependency prefix (x86_64-w64-mingw32), recipe $HASH"
        echo "built $(date -u '+%F %T') UTC on $(uname -n) with $(nproc) cores, scripts/windows/prefix.sh"
        echo "sources: $SRC_QTBASE $SRC_OPENSSL $SRC_CURL $SRC_PUGIXML $SRC_GTEST $SRC_HTTPLIB"
        echo "zlib: Debian's libz-mingw-w64-dev $(dpkg-query -W -f='${Version}' libz-mingw-w64-dev)"
        echo "compiler: $($TRIPLE-g++-posix --version | head -n 1)"
        echo "seconds per package (the small ones build alongside qtbase):"
        local s
        for s in "$WORK"/stamps/*; do
            printf '  %-12s %6s\n' "$(basename "$s")" "$(cat "$s")"
        done
        echo "total: $(( $(now) - BUILD_START )) s for this run"
    } > "$STAGE/BUILD-INFO.txt"
    mkdir -p "$STAGE/share/prefix-logs"
    cp "$WORK"/logs/*.log "$STAGE/share/prefix-logs/"
}

build_prefix() {
    BUILD_START=$(now)
    mkdir -p "$WORK"/{logs,stamps,src,build} "$STAGE"
    say "building $PREFIX (work folder $WORK, $JOBS jobs at nice 19)"
    # Everything below, configure steps included, yields to the developers' builds.
    renice -n 19 -p $$ > /dev/null
    trap 'stop_lanes; say "stopped; the next run goes on from $WORK"; exit 1' INT TERM HUP

    setup_private_apt
    set -m
    lane sources openssl httplib & LANE_PIDS=($!)
    wait "${LANE_PIDS[0]}" || die "build stopped; fix the failure above and run again"

    # The critical path is qtbase; the small libraries build alongside it.
    lane qtbase & LANE_PIDS=($!)
    lane curl pugixml googletest & LANE_PIDS+=($!)
    local failed=0 pid
    for pid in "${LANE_PIDS[@]}"; do
        wait "$pid" || failed=1
    done
    set +m
    [[ $failed -eq 0 ]] || die "build stopped; fix the failure above and run again (finished packages are kept)"
    lane extras || die "build stopped"

    write_build_info
    mv "$STAGE" "$PREFIX"
    rm -rf "$WORK"
    say "done in $(( $(now) - BUILD_START )) s: $PREFIX ($(du -sh "$PREFIX" | cut -f1))"
}

main() {
    local print_only=0
    case "${1:-}" in
        --print-path) print_only=1 ;;
        "") ;;
        -h|--help) sed -n '2,20p' "$SCRIPT" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) die "unknown option $1 (try --help)" ;;
    esac
    [[ -f $TOOLCHAIN ]] || die "toolchain file missing: $TOOLCHAIN"
    HASH=$(recipe_hash)
    PREFIX="$ROOT/win-prefix-$HASH"
    if [[ $print_only -eq 1 || -d $PREFIX ]]; then
        echo "$PREFIX"
        exit 0
    fi

    ensure_host_packages
    mkdir -p "$ROOT"
    exec 9> "$PREFIX.lock"
    if ! flock -n 9; then
        say "another run is building $PREFIX; waiting for it"
        flock 9
    fi
    if [[ -d $PREFIX ]]; then
        echo "$PREFIX"
        exit 0
    fi
    WORK="$PREFIX.tmp"
    # Installed at the final path's sibling and renamed: Qt's and curl's CMake packages and
    # DLLs find their files relative to themselves.
    STAGE="$WORK/prefix"
    JOBS=$(nproc)
    unset CFLAGS CXXFLAGS CPPFLAGS LDFLAGS CC CXX MAKEFLAGS
    export CCACHE_BASEDIR="$WORK"
    build_prefix
    echo "$PREFIX"
}

# The whole file is read before anything runs, so editing it during a build is harmless.
main "$@"; exit $?
