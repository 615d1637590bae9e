# The fuzz targets in the normal build, without libFuzzer: fuzz_corpora runs
# a target's entry function over files (its committed seeds and the inputs
# that once failed), one CTest per target. Each target's entry is renamed so
# that all of them fit in one executable. Included from tests/CMakeLists.txt.
file(GLOB FUZZ_TARGET_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/fuzz_*.cpp)
set(FUZZ_TARGET_TABLE "")
foreach(source IN LISTS FUZZ_TARGET_SOURCES)
  get_filename_component(name ${source} NAME_WE)
  set_source_files_properties(${source} PROPERTIES COMPILE_DEFINITIONS LLVMFuzzerTestOneInput=${name}_entry)
  string(APPEND FUZZ_TARGET_TABLE "FUZZ_TARGET(${name})\n")
endforeach()
file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/fuzz_targets.inc CONTENT "${FUZZ_TARGET_TABLE}")

add_executable(fuzz_corpora ${CMAKE_CURRENT_LIST_DIR}/ReplayMain.cpp ${FUZZ_TARGET_SOURCES})
target_include_directories(fuzz_corpora PRIVATE ${CMAKE_CURRENT_BINARY_DIR})
target_compile_options(fuzz_corpora PRIVATE ${UPDATER_WARNINGS})
target_link_libraries(fuzz_corpora PRIVATE appserver_lib updater_core)

foreach(source IN LISTS FUZZ_TARGET_SOURCES)
  get_filename_component(name ${source} NAME_WE)
  add_test(NAME fuzz_corpus_${name}
    COMMAND fuzz_corpora ${name} ${CMAKE_CURRENT_LIST_DIR}/corpus/${name} ${CMAKE_CURRENT_LIST_DIR}/regressions/${name})
  set_tests_properties(fuzz_corpus_${name} PROPERTIES LABELS fuzz TIMEOUT 120)
endforeach()
