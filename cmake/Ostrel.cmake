option(OSTREL_BUILD_TESTS "Build the tests" ON)
option(OSTREL_BUILD_BENCH "Build the benchmarks" OFF)
option(OSTREL_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(OSTREL_SANITIZE_THREAD "Build with ThreadSanitizer (a build of its own: not with OSTREL_SANITIZE)" OFF)
option(OSTREL_WERROR "Treat warnings as errors (the test build)" OFF)
option(OSTREL_SHARED_MODULES "Build the modules as shared libraries (the test build)" OFF)
option(OSTREL_TEST_HOOKS "Build the test hooks into the program (the test build)" OFF)

# The panel is fixed at build time; nothing at run time moves it or relaxes TLS
# (a test build alone lets its tests move a loopback panel's port).
set(OSTREL_PANEL_ORIGIN "https://panel.ostrel.invalid" CACHE STRING "Origin (scheme, host, port) of the Ostrel panel")
set(OSTREL_PANEL_EXTRA_CA "" CACHE FILEPATH "Development builds only: one extra trusted CA certificate (PEM)")
set(OSTREL_E2E_PANEL_DIR "" CACHE PATH "Tests only: the certificate folder of the development panel the program is built against")

# The one switch between the platform backends: each module's CMake picks
# its backend's sources (`*_win32.cpp` beside `*_linux.cpp`, `*_x11.cpp`,
# `*_sdl.cpp`). A cross-build with cmake/mingw-w64.cmake selects win32.
if(WIN32)
  set(ostrel_default_backend win32)
else()
  set(ostrel_default_backend linux)
endif()
set(OSTREL_BACKEND ${ostrel_default_backend} CACHE STRING "Platform backend: linux (X11, SDL2, OpenSSL, libcurl) or win32")
set_property(CACHE OSTREL_BACKEND PROPERTY STRINGS linux win32)
if(OSTREL_BACKEND STREQUAL "win32")
  if(NOT WIN32)
    message(FATAL_ERROR "The win32 backend builds for Windows only: configure with -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake")
  endif()
  if(OSTREL_SANITIZE OR OSTREL_SANITIZE_THREAD OR OSTREL_SHARED_MODULES)
    message(FATAL_ERROR "The Windows build has neither sanitizers nor shared modules")
  endif()
  set(OSTREL_WINDOWS TRUE)
elseif(OSTREL_BACKEND STREQUAL "linux")
  set(OSTREL_WINDOWS FALSE)
else()
  message(FATAL_ERROR "OSTREL_BACKEND must be linux or win32, not '${OSTREL_BACKEND}'")
endif()

# ostrel_backend_sources(OUT file...): the files of this build's backend
# among `file...`; files without a backend suffix are portable and kept.
function(ostrel_backend_sources out)
  set(kept)
  foreach(file IN LISTS ARGN)
    get_filename_component(stem ${file} NAME_WE)
    if(stem MATCHES "(^|_)(linux|x11|sdl)(_|$)")
      if(NOT OSTREL_WINDOWS)
        list(APPEND kept ${file})
      endif()
    elseif(stem MATCHES "_win32$")
      if(OSTREL_WINDOWS)
        list(APPEND kept ${file})
      endif()
    else()
      list(APPEND kept ${file})
    endif()
  endforeach()
  set(${out} ${kept} PARENT_SCOPE)
endfunction()

find_package(Threads REQUIRED)
if(OSTREL_WINDOWS)
  include(${CMAKE_CURRENT_LIST_DIR}/windows/libraries.cmake)
else()
  find_package(PkgConfig REQUIRED)
  find_package(OpenSSL REQUIRED)
  find_package(nlohmann_json REQUIRED)
  find_package(fmt REQUIRED)
endif()

add_compile_options(-Wall -Wextra)
# __FILE__ as a path within the tree: every test assertion carries it, and
# with the clone's own folder in it a fresh clone compiled every test anew
# where a compiler cache would otherwise have recognised it.
add_compile_options(-fmacro-prefix-map=${CMAKE_SOURCE_DIR}/=)
# GCC 12 at -O3 (the bench build) warns -Wrestrict inside libstdc++'s own
# std::string code, where nothing overlaps (a false positive of GCC 12).
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  add_compile_options(-Wno-restrict)
endif()
if(OSTREL_WERROR)
  add_compile_options(-Werror)
endif()
if(OSTREL_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
# ThreadSanitizer keeps its own shadow of the whole address space and cannot
# share a process with AddressSanitizer's.
if(OSTREL_SANITIZE_THREAD)
  if(OSTREL_SANITIZE)
    message(FATAL_ERROR "OSTREL_SANITIZE_THREAD needs a build of its own, without OSTREL_SANITIZE")
  endif()
  add_compile_options(-fsanitize=thread)
  add_link_options(-fsanitize=thread)
endif()

# A clean test build links about a hundred sanitizer programs with full
# debug information. lld links them several times faster than the default
# linker, and with the modules as shared libraries each test program links
# only its own objects (a shell test: 1 CPU-second instead of 31).
include(CheckLinkerFlag)
if(OSTREL_WINDOWS)
  # Debian's mingw-w64 GCC is configured --with-ld, and then takes
  # -fuse-ld=lld without a word and links with GNU ld all the same: the
  # program took 90 CPU-seconds that way against 2 with lld. A specs file
  # names the linker the driver runs instead.
  find_program(OSTREL_LLD ld.lld)
  if(OSTREL_LLD)
    set(lld_specs ${CMAKE_BINARY_DIR}/lld.specs)
    file(WRITE ${lld_specs} "*linker:\n${OSTREL_LLD}\n\n")
    check_linker_flag(CXX "-specs=${lld_specs}" OSTREL_HAVE_LLD_SPECS)
    if(OSTREL_HAVE_LLD_SPECS)
      add_link_options(-specs=${lld_specs})
    endif()
  endif()
  # GNU ar takes long over the symbols of the Windows objects (the app
  # module: 40 CPU-seconds against 1 for llvm-ar), and the ranlib after it
  # indexes them all over again. llvm-ar indexes as it writes; without it,
  # GNU ar writes and ranlib alone indexes.
  find_program(OSTREL_LLVM_AR llvm-ar)
  foreach(lang C CXX)
    if(OSTREL_LLVM_AR)
      set(CMAKE_${lang}_ARCHIVE_CREATE "${OSTREL_LLVM_AR} qcs <TARGET> <LINK_FLAGS> <OBJECTS>")
      set(CMAKE_${lang}_ARCHIVE_APPEND "${OSTREL_LLVM_AR} qs <TARGET> <LINK_FLAGS> <OBJECTS>")
      set(CMAKE_${lang}_ARCHIVE_FINISH "")
    else()
      set(CMAKE_${lang}_ARCHIVE_CREATE "<CMAKE_AR> qcS <TARGET> <LINK_FLAGS> <OBJECTS>")
      set(CMAKE_${lang}_ARCHIVE_APPEND "<CMAKE_AR> qS <TARGET> <LINK_FLAGS> <OBJECTS>")
    endif()
  endforeach()
else()
  check_linker_flag(CXX "-fuse-ld=lld" OSTREL_HAVE_LLD)
  if(OSTREL_HAVE_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
endif()

# The test build compiles each module's sources a batch at a time as one
# file: the heavy headers (the standard library, the shell's types) are then
# read and instantiated once a batch instead of once a file (the app module:
# 178 CPU-seconds instead of 592). Names at file scope (anonymous namespaces,
# statics) must therefore differ between the files of one module; a module
# whose files cannot share a batch turns UNITY_BUILD off after ostrel_module.
option(OSTREL_UNITY_BUILD "Compile each module's sources in batches (the test build)" OFF)
set(OSTREL_UNITY_BATCH_SIZE 8 CACHE STRING "Source files per batch when OSTREL_UNITY_BUILD is on")

# ostrel_module(NAME SOURCES ... DEPS ...): one library per module (static
# unless OSTREL_SHARED_MODULES), named ostrel_<NAME>, whose headers are
# included as "<NAME>/file.h".
function(ostrel_module name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  ostrel_backend_sources(sources ${ARG_SOURCES})
  if(OSTREL_SHARED_MODULES)
    add_library(ostrel_${name} SHARED ${sources})
  else()
    add_library(ostrel_${name} STATIC ${sources})
  endif()
  target_include_directories(ostrel_${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  # A switch over one of our enums names every value and has no `default:`,
  # so that a new value does not build until each switch has decided what it
  # means. A switch over a library's or the system's enum of many values
  # keeps a `default:` under a comment that says whose enum it is.
  target_compile_options(ostrel_${name} PRIVATE -Wswitch-enum)
  if(OSTREL_UNITY_BUILD)
    set_target_properties(ostrel_${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${OSTREL_UNITY_BATCH_SIZE})
  endif()
  target_link_libraries(ostrel_${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

# ostrel_test(NAME SOURCES ... DEPS ... [DISPLAY] [TIMEOUT s] [SHARDS n]
# [COST s] [RESOURCE_LOCK ...] [LABELS ...]): a GoogleTest program registered with
# ctest. DISPLAY runs it under an X server of its own
# (scripts/with-x-server.sh), so display tests run side by side; every
# Windows test runs on the one X server of the Windows run (see
# cmake/windows/wine-server.sh), DISPLAY or not. SHARDS
# registers n entries NAME/0 .. NAME/n-1, each running its share of the
# program's tests, for programs long enough to hold up the whole run. COST
# is a program's usual length in seconds (each shard's), so that a run
# without timings of an earlier one starts the long programs first.
# RESOURCE_LOCK names what the program shares with other tests (a fixed port).
# WINDOWS: the program is built for the Windows backend too and runs there
# under Wine (cmake/windows/wine.cmake); a Windows build registers no other.
# PANEL: on Windows, it runs beside a development panel of its own
# (tests/testing/with-dev-panel.sh), which a Linux test starts itself.
function(ostrel_test name)
  cmake_parse_arguments(ARG "DISPLAY;WINDOWS;PANEL" "TIMEOUT;SHARDS;COST" "SOURCES;DEPS;LABELS;RESOURCE_LOCK" ${ARGN})
  if(OSTREL_WINDOWS AND NOT ARG_WINDOWS)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  # A program of several sources compiles them in batches too: GoogleTest,
  # the JSON library and the standard headers are then read once a batch.
  list(LENGTH ARG_SOURCES source_count)
  if(OSTREL_UNITY_BUILD AND source_count GREATER 1)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${OSTREL_UNITY_BATCH_SIZE})
  endif()
  # A Windows test program has a main of our own (tests/testing/test_main_win32.cpp).
  if(OSTREL_WINDOWS)
    set(test_main ostrel_test_main)
  else()
    set(test_main GTest::gtest_main)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock ${test_main})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  set(command $<TARGET_FILE:${name}>)
  if(OSTREL_WINDOWS)
    set(command ${CMAKE_CROSSCOMPILING_EMULATOR} ${command})
  endif()
  set(labels ${ARG_LABELS})
  if(ARG_DISPLAY)
    if(NOT OSTREL_WINDOWS)
      set(command ${CMAKE_SOURCE_DIR}/scripts/with-x-server.sh ${command})
    endif()
    list(APPEND labels display)
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  # TIMEOUT is what a run on an idle machine may take; a sanitizer build on
  # a busy one (a game, a browser, a build beside it) takes several times
  # as long, and the limit only decides how late a hung test is reported.
  math(EXPR ARG_TIMEOUT "${ARG_TIMEOUT} * 4")
  set(environment "OSTREL_SOURCE_DIR=${CMAKE_SOURCE_DIR}" "OSTREL_BINARY_DIR=${CMAKE_BINARY_DIR}")
  if(OSTREL_WINDOWS)
    if(ARG_PANEL)
      set(command ${CMAKE_SOURCE_DIR}/tests/testing/with-dev-panel.sh ${command})
    endif()
    set(command ${CMAKE_SOURCE_DIR}/cmake/windows/run-test.sh ${command})
    list(APPEND environment ${OSTREL_WINE_ENVIRONMENT})
    list(APPEND labels windows)
  endif()
  if(ARG_SHARDS)
    math(EXPR last_shard "${ARG_SHARDS} - 1")
    set(entries)
    foreach(shard RANGE ${last_shard})
      add_test(NAME ${name}/${shard} COMMAND ${command})
      set_tests_properties(${name}/${shard} PROPERTIES
        ENVIRONMENT "${environment};GTEST_TOTAL_SHARDS=${ARG_SHARDS};GTEST_SHARD_INDEX=${shard}")
      list(APPEND entries ${name}/${shard})
    endforeach()
  else()
    add_test(NAME ${name} COMMAND ${command})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${environment}")
    set(entries ${name})
  endif()
  set_tests_properties(${entries} PROPERTIES LABELS "${labels}" TIMEOUT ${ARG_TIMEOUT})
  if(ARG_COST)
    set_tests_properties(${entries} PROPERTIES COST ${ARG_COST})
  endif()
  if(ARG_RESOURCE_LOCK)
    set_tests_properties(${entries} PROPERTIES RESOURCE_LOCK "${ARG_RESOURCE_LOCK}")
  endif()
  if(OSTREL_WINDOWS)
    set_tests_properties(${entries} PROPERTIES FIXTURES_REQUIRED wine
      ENVIRONMENT_MODIFICATION "DISPLAY=unset:;WAYLAND_DISPLAY=unset:")
  endif()
endfunction()
