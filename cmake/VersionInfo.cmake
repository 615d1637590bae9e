# Windows version resources: the program reads its own version (and the
# client's main executable's) from the VERSIONINFO block, which ELF files do
# not carry; on other systems this does nothing.
#   updater_version_resource(<target> <file name> <description>)
# The version is the project's (PROJECT_VERSION, four parts).
function(updater_version_resource target file_name description)
  if(NOT CMAKE_SYSTEM_NAME STREQUAL "Windows")
    return()
  endif()
  set(UPDATER_RC_FILE "${file_name}")
  set(UPDATER_RC_NAME "${target}")
  set(UPDATER_RC_DESCRIPTION "${description}")
  set(UPDATER_RC_VERSION "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.${PROJECT_VERSION_TWEAK}")
  string(REPLACE "." "," UPDATER_RC_VERSION_COMMAS "${UPDATER_RC_VERSION}")
  set(rc "${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc")
  configure_file("${PROJECT_SOURCE_DIR}/cmake/VersionInfo.rc.in" "${rc}" @ONLY)
  target_sources(${target} PRIVATE "${rc}")
endfunction()
