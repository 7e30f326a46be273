# Compiler flags of the fuzz build (-DVELLOMAR_FUZZ=ON), for the whole tree:
# every library gets libFuzzer's coverage and AddressSanitizer with
# UndefinedBehaviorSanitizer, and undefined behaviour stops the run as a crash.
# The library's own checks are on too (_GLIBCXX_ASSERTIONS): an index past the
# end of a string or vector that stays inside its allocation, which
# AddressSanitizer cannot see, stops the run as well.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "VELLOMAR_FUZZ needs clang++ (-DCMAKE_CXX_COMPILER=clang++)")
endif()
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                    -fno-omit-frame-pointer -D_GLIBCXX_ASSERTIONS)
# Line tables are all a sanitizer's report needs to name a file and line; the
# full debugging information of -g would only slow this build (CI builds it on
# two cores).
add_compile_options(-gline-tables-only)
add_link_options(-fsanitize=address,undefined)
