# The one rule for sources that belong to one operating system: Name_linux.cpp
# is compiled only on Linux, Name_win.cpp only on Windows, every other file
# everywhere. src/ and tests/ pick their files with it.
#   updater_filter_platform_sources(<list variable>)
function(updater_filter_platform_sources sources_var)
  set(sources ${${sources_var}})
  if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
    list(FILTER sources EXCLUDE REGEX "_linux\\.cpp$")
  endif()
  if(NOT CMAKE_SYSTEM_NAME STREQUAL "Windows")
    list(FILTER sources EXCLUDE REGEX "_win\\.cpp$")
  endif()
  set(${sources_var} ${sources} PARENT_SCOPE)
endfunction()
