# Included before the modules when OSTREL_FUZZ is on, so that every module a
# fuzz target links is built with libFuzzer's coverage and the sanitizers.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "OSTREL_FUZZ needs clang (libFuzzer); configure with -DCMAKE_CXX_COMPILER=clang++")
endif()
if(OSTREL_SANITIZE)
  message(FATAL_ERROR "OSTREL_FUZZ brings its own sanitizers; leave OSTREL_SANITIZE off")
endif()
# Line tables are all a finding's stack needs. With -O1 (scripts/fuzz.sh),
# as libFuzzer's guide advises, the build costs half the CPU of -O2 and -g.
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer
                    -gline-tables-only)
add_link_options(-fsanitize=address,undefined)
