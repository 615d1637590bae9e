# Fails when a source file includes a header of a layer above its own, or a
# system header of one operating system outside the platform layer's files
# of that system.
#   cmake -DSOURCE_DIR=<checkout> "-DLAYERS=platform;support;..." -P CheckLayers.cmake
# LAYERS lists the folders of src/ ground up; apps/ sits above all of them.
#
# Layers: every #include "<folder>/..." in src/ and apps/ whose folder is a
# layer is checked.
# System headers: src/, apps/ and tests/ (bench/ is not checked). A header of
# the lists below may be included only by src/platform/Name_linux.cpp (the
# POSIX and Linux ones) or src/platform/Name_win.cpp (the Windows ones),
# except where the allow-list below names the file and the header.
#
# The first offending line of each file is reported as "<file>:<line>: ...".
cmake_minimum_required(VERSION 3.25)
if(NOT SOURCE_DIR OR NOT LAYERS)
  message(FATAL_ERROR "usage: cmake -DSOURCE_DIR=... -DLAYERS=... -P CheckLayers.cmake")
endif()

# Headers that exist on one system only (names compared in lower case). A
# line is a regular expression for the name between the angle brackets or
# quotes.
set(posix_headers
  "unistd\\.h" "fcntl\\.h" "dlfcn\\.h" "signal\\.h" "csignal" "pthread\\.h" "malloc\\.h"
  "dirent\\.h" "poll\\.h" "pwd\\.h" "grp\\.h" "termios\\.h" "spawn\\.h" "netdb\\.h" "ifaddrs\\.h"
  "sched\\.h" "semaphore\\.h" "syslog\\.h" "libgen\\.h" "glob\\.h" "fnmatch\\.h" "ftw\\.h" "fts\\.h"
  "wordexp\\.h" "utime\\.h" "utmpx?\\.h" "strings\\.h" "iconv\\.h" "langinfo\\.h" "elf\\.h" "link\\.h"
  "execinfo\\.h" "mntent\\.h" "aio\\.h" "mqueue\\.h" "err\\.h" "error\\.h" "features\\.h"
  "sys/.*" "linux/.*" "asm/.*" "bits/.*" "netinet/.*" "arpa/.*" "net/.*")
set(windows_headers
  "windows\\.h" "winsock2?\\.h" "ws2tcpip\\.h" "ws2def\\.h" "mswsock\\.h" "iphlpapi\\.h"
  "shlobj\\.h" "shlobj_core\\.h" "shellapi\\.h" "shlwapi\\.h" "knownfolders\\.h" "objbase\\.h"
  "ole2\\.h" "oleauto\\.h" "combaseapi\\.h" "winbase\\.h" "winuser\\.h" "winreg\\.h" "winerror\\.h"
  "winhttp\\.h" "wininet\\.h" "wincrypt\\.h" "winternl\\.h" "ntstatus\\.h" "winver\\.h"
  "versionhelpers\\.h" "tlhelp32\\.h" "psapi\\.h" "userenv\\.h" "aclapi\\.h" "sddl\\.h"
  "io\\.h" "direct\\.h" "process\\.h" "conio\\.h" "share\\.h" "wtsapi32\\.h")

# The files outside the platform layer that may include one of those headers,
# one entry per file: "<file>: <header> [<header>...]: why".
# Nothing under apps/ needs one. The server layer's entries are the system's
# HTTP library on Windows, which speaks the server layer's own types. The
# tests' entries are system mechanisms they drive or inspect directly; such
# code is on its way into *_linux.cpp and *_win.cpp test files.
set(allowed_system_headers
  "src/server/SystemHttpLib_win.cpp: windows.h wincrypt.h winhttp.h: the WinHTTP API behind the WINHTTP library"
  "src/server/WinClientCertificate_win.cpp: windows.h wincrypt.h: the WinHTTP library's client certificate from a store or a PKCS#12 import"
  "tests/server/SystemHttpLibTest_win.cpp: windows.h wincrypt.h: a client certificate put in the user's store for the WinHTTP library"
  "tests/testkit/ScopedTrustedCa_win.cpp: windows.h wincrypt.h: a test CA among the local machine's trusted roots"
  "tests/platform/FaultPointTest_linux.cpp: csignal: the SIGKILL exit of a fault point"
  "tests/platform/FilesTest_linux.cpp: sys/stat.h unistd.h: mode bits, umask, links and FIFOs of the Linux file layer"
  "tests/platform/DescriptorWorkerTest_linux.cpp: fcntl.h sys/resource.h unistd.h: pipes handed to the worker, and a lowered descriptor limit"
  "tests/platform/FilesTest_win.cpp: windows.h: file attributes and hard links of the Windows file layer"
  "tests/platform/RegistryTest_win.cpp: windows.h wincrypt.h: the system's own registry reads and cryptographic provider beside the tests' redirected registry"
  "tests/platform/NamedMutexTest_linux.cpp: sys/stat.h unistd.h: the 0700 per-user folder (getuid, stat, chmod) of the Linux named objects"
  "tests/platform/SessionEndTest_linux.cpp: csignal: SIGTERM and sigaction of the Linux session end"
  "tests/startup/UpdaterMutexTest_linux.cpp: sys/stat.h: a lock folder others may write to, made with chmod"
  "tests/update/UpdateFromShareTest_linux.cpp: fcntl.h sys/stat.h unistd.h: share files made by the raw bytes of their names, with a mode and a time"
  "tests/update/UpdaterTransactionTest_linux.cpp: linux/capability.h sys/stat.h sys/syscall.h unistd.h: capabilities dropped with capset, geteuid, file owners"
  "tests/testkit/FaultKill.h: csignal: the SIGKILL exit of a fault point (Linux side of the header)"
  "tests/testkit/FileModes_linux.cpp: sys/stat.h unistd.h: mode bits (lstat, chmod) and a file given to another user (lchown)"
  "tests/testkit/FileModes_win.cpp: windows.h aclapi.h: the read-only attribute, and a file given to another owner or opened to everyone's writes (security descriptors)"
  "tests/testkit/FolderSnapshot_linux.cpp: dirent.h fcntl.h sys/stat.h unistd.h: reads a folder by raw names without following links"
  "tests/testkit/FolderSnapshot_win.cpp: windows.h: file attributes and write times, links not followed"
  "tests/testkit/HostileNames_linux.cpp: ftw.h sys/stat.h unistd.h: links, read-only modes and their removal by raw names"
  "tests/testkit/HostileNames_win.cpp: windows.h: the path limit and the read-only attribute"
  "tests/testkit/Links_linux.cpp: sys/stat.h unistd.h: symbolic and hard links, link counts"
  "tests/testkit/Links_win.cpp: windows.h: symbolic and hard links, link counts"
  "tests/testkit/ChildRun_win.cpp: windows.h: a program run to its end by CreateProcessW, without Qt's process notifier"
  "tests/platform/PeVersionTest_win.cpp: windows.h: the system's version reader (GetFileVersionInfoW, VerQueryValueW)"
  "tests/testkit/AppServerProcess_linux.cpp: csignal sys/prctl.h: the server dies with the test (PR_SET_PDEATHSIG), SIGKILL"
  "tests/helpers/AppServerLauncher.cpp: csignal: the Windows lane's Linux launcher kills a server by its port (SIGKILL)"
  "tests/testkit/SessionEndSender_linux.cpp: csignal sys/types.h: the session's end sent as SIGTERM"
  "tests/platform/SessionEndTest_win.cpp: windows.h: the session-end messages, with each of their flags, sent to the watcher's window"
  "tests/testkit/SessionEndSender_win.cpp: windows.h: the session's end sent as WM_QUERYENDSESSION and WM_ENDSESSION to the watcher's window"
  "tests/testkit/FileHold_win.cpp: windows.h: a file held open without delete sharing (CreateFileW), and whether wine runs the program"
  "tests/apps/UpdaterProcessTest_win.cpp: windows.h: the updater's parameters written and read back through the registry API")

set(allowed_map "")
foreach(entry IN LISTS allowed_system_headers)
  if(NOT entry MATCHES "^([^: ]+): ([^:]+): (.+)$")
    message(FATAL_ERROR "CheckLayers.cmake: allow-list entry not in the form \"<file>: <headers>: why\": ${entry}")
  endif()
  set(allowed_file "${CMAKE_MATCH_1}")
  string(REPLACE " " ";" allowed_headers "${CMAKE_MATCH_2}")
  foreach(header IN LISTS allowed_headers)
    list(APPEND allowed_map "${allowed_file}|${header}")
  endforeach()
  if(NOT EXISTS "${SOURCE_DIR}/${allowed_file}")
    message(WARNING "CheckLayers.cmake: the allow-list names ${allowed_file}, which does not exist")
  endif()
endforeach()

# "posix", "windows", or "" for a header name.
list(JOIN posix_headers "|" posix_pattern)
list(JOIN windows_headers "|" windows_pattern)
function(system_of header out)
  string(TOLOWER "${header}" name)
  set(kind "")
  if(name MATCHES "^(${posix_pattern})$")
    set(kind posix)
  elseif(name MATCHES "^(${windows_pattern})$")
    set(kind windows)
  endif()
  set(${out} "${kind}" PARENT_SCOPE)
endfunction()

set(failures "")
set(checked 0)
list(LENGTH LAYERS top)
file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR}
  ${SOURCE_DIR}/src/*.h ${SOURCE_DIR}/src/*.cpp ${SOURCE_DIR}/apps/*.h ${SOURCE_DIR}/apps/*.cpp
  ${SOURCE_DIR}/tests/*.h ${SOURCE_DIR}/tests/*.cpp)
foreach(file IN LISTS files)
  string(REPLACE "/" ";" parts "${file}")
  list(GET parts 0 root)
  set(own "")
  if(root STREQUAL "apps")
    set(own "apps")
    set(own_rank ${top})
  elseif(root STREQUAL "src")
    list(GET parts 1 own)
    list(FIND LAYERS "${own}" own_rank)
    if(own_rank LESS 0)
      string(APPEND failures "${file}: folder src/${own} is not a layer; add it to UPDATER_LAYERS\n")
      continue()
    endif()
  endif()
  # Which system's headers this file may include.
  set(may_include "")
  if(file MATCHES "^src/platform/[^/]+_linux\\.cpp$")
    set(may_include posix)
  elseif(file MATCHES "^src/platform/[^/]+_win\\.cpp$")
    set(may_include windows)
  endif()
  math(EXPR checked "${checked} + 1")

  file(READ ${SOURCE_DIR}/${file} content)
  # Every include line with what precedes it, so that the line number is the
  # count of line breaks before it.
  string(REGEX MATCHALL "(^|\n)[ \t]*#[ \t]*include[ \t]*[<\"][^>\"\n]*[>\"]" includes "${content}")
  set(rest "${content}")
  set(line_base 1)
  foreach(include IN LISTS includes)
    string(FIND "${rest}" "${include}" at)
    string(SUBSTRING "${rest}" 0 ${at} before)
    string(LENGTH "${include}" include_length)
    math(EXPR after "${at} + ${include_length}")
    string(SUBSTRING "${rest}" ${after} -1 rest)
    string(REGEX REPLACE "[^\n]" "" breaks "${before}${include}")
    string(LENGTH "${breaks}" break_count)
    math(EXPR number "${line_base} + ${break_count}")
    set(line_base ${number})
    string(STRIP "${include}" shown)
    if(NOT shown MATCHES "include[ \t]*([<\"])([^>\"]*)[>\"]")
      continue()
    endif()
    set(bracket "${CMAKE_MATCH_1}")
    set(header "${CMAKE_MATCH_2}")

    # A header of a higher layer.
    if(NOT own STREQUAL "" AND bracket STREQUAL "\"" AND header MATCHES "^([A-Za-z0-9_]+)/")
      list(FIND LAYERS "${CMAKE_MATCH_1}" target_rank)
      if(target_rank GREATER own_rank)
        string(APPEND failures
          "${file}:${number}: layer '${own}' includes a header of the higher layer '${CMAKE_MATCH_1}': ${shown}\n")
        break()
      endif()
    endif()

    # A system header of one operating system.
    system_of("${header}" kind)
    if(kind AND NOT kind STREQUAL may_include AND NOT "${file}|${header}" IN_LIST allowed_map)
      if(kind STREQUAL "posix")
        set(where "src/platform/*_linux.cpp")
      else()
        set(where "src/platform/*_win.cpp")
      endif()
      string(APPEND failures
        "${file}:${number}: system header of one platform outside ${where} (cmake/CheckLayers.cmake): ${shown}\n")
      break()
    endif()
  endforeach()
endforeach()

if(failures)
  string(REPLACE ";" " < " order "${LAYERS}")
  message(FATAL_ERROR "Includes that go up the layers (${order} < apps) or reach one system's headers:\n${failures}")
endif()
message(STATUS "layers: ${checked} files include only their own layer and those below, and one system's headers only where allowed")
