# Cross toolchain for the Windows build: x86-64 Windows 10/11, built on Debian with mingw-w64.
#
# The compilers are the posix-thread variants (GCC 12's win32 thread model has no std::thread
# or std::mutex). Programs (moc, rcc, ...) always come from the host; libraries, headers and
# CMake packages come only from the mingw sysroot and the dependency prefix. The prefix is
# given from outside, never written here:
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DUPDATER_WIN_PREFIX=<prefix> ...
# or in the environment as UPDATER_WIN_PREFIX (scripts/windows/prefix.sh --print-path names it).
# Executables built here run through wine (CMAKE_CROSSCOMPILING_EMULATOR), for tests and
# try_run alike.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(UPDATER_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${UPDATER_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${UPDATER_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${UPDATER_MINGW_TRIPLE}-windres)

set(UPDATER_MINGW_SYSROOT /usr/${UPDATER_MINGW_TRIPLE})

if(NOT UPDATER_WIN_PREFIX AND DEFINED ENV{UPDATER_WIN_PREFIX})
    set(UPDATER_WIN_PREFIX "$ENV{UPDATER_WIN_PREFIX}")
endif()
# try_compile projects read this file again: hand the prefix on to them.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES UPDATER_WIN_PREFIX)

set(CMAKE_FIND_ROOT_PATH ${UPDATER_MINGW_SYSROOT})
if(UPDATER_WIN_PREFIX)
    list(PREPEND CMAKE_FIND_ROOT_PATH "${UPDATER_WIN_PREFIX}")
endif()

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Qt's host tools (moc, rcc, uic) are Debian's, of the same Qt version; Debian keeps their
# CMake packages in the multiarch folder, which QT_HOST_PATH alone does not find.
if(NOT DEFINED QT_HOST_PATH)
    set(QT_HOST_PATH /usr)
endif()
if(NOT DEFINED QT_HOST_PATH_CMAKE_DIR AND EXISTS /usr/lib/x86_64-linux-gnu/cmake/Qt6HostInfo)
    set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)
endif()

set(CMAKE_CROSSCOMPILING_EMULATOR wine)
