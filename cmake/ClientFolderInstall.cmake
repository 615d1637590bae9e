# Installing lays out a client folder: `cmake --install <build> --prefix
# <client folder>` puts updater.exe and the sample client (MainController.exe)
# at the top of the folder, stripped of their symbols. On Windows it adds
# every DLL they load that the system does not bring (Qt, OpenSSL, libcurl,
# zlib, the mingw runtime) and the Qt plugins they need (the platform, the
# native style, the OpenSSL TLS backend), found by following the import
# tables, so the folder runs with nothing else on the DLL search path.
#
# updater_install_client_folder_begin() must come before the subfolders that
# install the executables, updater_install_client_folder_end() after them:
# install rules run in the order they are declared.

function(updater_install_client_folder_begin)
  # As `cmake --install --strip`, without having to ask for it.
  install(CODE "set(CMAKE_INSTALL_DO_STRIP TRUE)")
endfunction()

function(updater_install_client_folder_end)
  if(NOT CMAKE_SYSTEM_NAME STREQUAL "Windows")
    return()
  endif()
  # Where the DLLs come from: the dependency prefix, the compiler's runtime
  # folder (libstdc++, libgcc) and the sysroot (libwinpthread, zlib).
  set(dirs "${UPDATER_WIN_PREFIX}/bin")
  foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll zlib1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                    OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(found MATCHES "/")
      get_filename_component(dir "${found}" DIRECTORY)
      list(APPEND dirs "${dir}")
    endif()
  endforeach()
  list(APPEND dirs "${UPDATER_MINGW_SYSROOT}/lib" "${UPDATER_MINGW_SYSROOT}/bin")
  list(REMOVE_DUPLICATES dirs)
  find_program(UPDATER_MINGW_OBJDUMP ${UPDATER_MINGW_TRIPLE}-objdump REQUIRED)
  set(plugins platforms/qwindows.dll platforms/qoffscreen.dll styles/qwindowsvistastyle.dll
              tls/qopensslbackend.dll)
  install(CODE "
    set(UPDATER_RUNTIME_DIRS \"${dirs}\")
    set(UPDATER_QT_PLUGIN_DIR \"${UPDATER_WIN_PREFIX}/plugins\")
    set(UPDATER_QT_PLUGINS \"${plugins}\")
    set(UPDATER_OBJDUMP \"${UPDATER_MINGW_OBJDUMP}\")
    set(UPDATER_STRIP \"${CMAKE_STRIP}\")
    set(UPDATER_PROGRAMS \"updater.exe;MainController.exe\")")
  install(SCRIPT "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/InstallWindowsRuntime.cmake")
endfunction()
