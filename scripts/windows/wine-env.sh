# Sourced by the scripts that run the Windows build under wine:
#   source scripts/windows/wine-env.sh <dependency-prefix> <windows-build-dir>
# Exports the lane's wine environment and makes the build tree's own wine
# prefix when it is missing:
# - WINEPATH: the dependency prefix's DLLs, the compiler's runtime
#   (libstdc++, libgcc) and the sysroot's (libwinpthread, zlib);
# - WINEPREFIX: <windows-build-dir>/wine, with wine's null graphics driver,
#   so hidden top-level windows exist without a display;
# - Qt offscreen through WINEQT_QPA_PLATFORM (wine hands no QT_* variable
#   of the Linux side to a Windows process);
# - no debugger: a crashing program ends at once instead of waiting for one.
# The caller ends the prefix's processes with `wineserver -k` on its way out.
wine_env_prefix=${1:?usage: source wine-env.sh <dependency-prefix> <windows-build-dir>}
wine_env_build=${2:?usage: source wine-env.sh <dependency-prefix> <windows-build-dir>}
wine_env_dirs=("$wine_env_prefix/bin")
for wine_env_dll in libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll zlib1.dll; do
    wine_env_found=$(x86_64-w64-mingw32-g++-posix -print-file-name="$wine_env_dll")
    [[ $wine_env_found == */* ]] && wine_env_dirs+=("$(dirname "$wine_env_found")")
done
[[ -f /usr/x86_64-w64-mingw32/lib/zlib1.dll ]] && wine_env_dirs+=(/usr/x86_64-w64-mingw32/lib)
WINEPATH=$(printf '%s;' "${wine_env_dirs[@]}")
export WINEPATH
export WINEPREFIX="$wine_env_build/wine"
# The openssl program of the prefix (the tests make their certificates with
# it) looks for its configuration where OpenSSL was built; give it the
# system's, through wine's Z: drive.
export OPENSSL_CONF='Z:\etc\ssl\openssl.cnf'
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d" WINEQT_QPA_PLATFORM=offscreen
if [[ ! -f $WINEPREFIX/system.reg ]]; then
    wineboot --init
    wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f > /dev/null
    wineserver -w
fi
