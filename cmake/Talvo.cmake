# Build helpers shared by every area: warnings, Korean literals, CGI programs,
# unit tests, CGI-level tests, fuzz targets and benchmarks.

include(GoogleTest)

# Every test runs with TMPDIR naming a directory of its own build: a setup
# test makes it empty before the tests and a cleanup test fails when any
# test left something in it (cmake/TempDirCheck.cmake). The fixture comes
# along with any subset that ctest runs.
if(DEFINED ENV{TMPDIR} AND IS_DIRECTORY "$ENV{TMPDIR}")
  set(talvo_tmp_base "$ENV{TMPDIR}")
else()
  set(talvo_tmp_base /tmp)
endif()
string(MD5 talvo_build_id "${CMAKE_BINARY_DIR}")
string(SUBSTRING "${talvo_build_id}" 0 12 talvo_build_id)
set(TALVO_TEST_TMPDIR "${talvo_tmp_base}/talvo-tests-${talvo_build_id}")

function(talvo_temp_dir_check)
  foreach(step setup check)
    add_test(NAME tmpdir.${step}
             COMMAND ${CMAKE_COMMAND} -DDIR=${TALVO_TEST_TMPDIR} -DSTEP=${step}
                     -P ${CMAKE_SOURCE_DIR}/cmake/TempDirCheck.cmake)
  endforeach()
  set_tests_properties(tmpdir.setup PROPERTIES FIXTURES_SETUP talvo_tmpdir)
  set_tests_properties(tmpdir.check PROPERTIES FIXTURES_CLEANUP talvo_tmpdir)
endfunction()

# talvo_test_temp_dir(TEST ...): runs the tests in the checked TMPDIR.
function(talvo_test_temp_dir)
  set_tests_properties(${ARGN} PROPERTIES FIXTURES_REQUIRED talvo_tmpdir)
  foreach(test ${ARGN})
    set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT "TMPDIR=${TALVO_TEST_TMPDIR}")
  endforeach()
endfunction()

add_library(talvo_warnings INTERFACE)
target_compile_options(talvo_warnings INTERFACE -Wall -Wextra -Werror)

if(TALVO_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

if(TALVO_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -g)
  add_link_options(-fsanitize=address,undefined)
endif()

# Sources that hold Korean literals are UTF-8; pages go out in EUC-KR.
function(talvo_korean target)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -fexec-charset=EUC-KR)
  else()
    message(FATAL_ERROR "${target} prints Korean text and must be built with g++")
  endif()
endfunction()

# Links a program statically outside sanitizer builds: a CGI process starts
# about twice as fast without the dynamic loader.
function(talvo_static_link target)
  if(NOT TALVO_SANITIZE AND NOT TALVO_FUZZ)
    target_link_options(${target} PRIVATE -static)
  endif()
endfunction()

# talvo_cgi_program(NAME SOURCES ... LIBS ... [KOREAN] [DYNAMIC]) builds
# bin/NAME.cgi. DYNAMIC keeps it dynamically linked, for a test-only build
# that runs with a preloaded library (tests/support/write_fault.c).
function(talvo_cgi_program name)
  cmake_parse_arguments(P "KOREAN;DYNAMIC" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${P_SOURCES})
  set_target_properties(${name} PROPERTIES OUTPUT_NAME ${name}.cgi)
  target_link_libraries(${name} PRIVATE ${P_LIBS} talvo_warnings)
  if(NOT P_DYNAMIC)
    talvo_static_link(${name})
  endif()
  if(P_KOREAN)
    talvo_korean(${name})
  endif()
endfunction()

# talvo_test_cgi_program(NAME ...): as talvo_cgi_program, for a test-only
# build of a program, put in test-bin/ where no site layout looks.
function(talvo_test_cgi_program name)
  talvo_cgi_program(${name} ${ARGN})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/test-bin)
endfunction()

# talvo_unit_test(NAME SOURCES ... LIBS ... [KOREAN]): a GoogleTest executable
# whose cases CTest runs one by one (label "unit").
function(talvo_unit_test name)
  cmake_parse_arguments(P "KOREAN" "LABEL" "SOURCES;LIBS" ${ARGN})
  if(NOT P_LABEL)
    set(P_LABEL unit)
  endif()
  add_executable(${name} ${P_SOURCES})
  target_link_libraries(${name} PRIVATE ${P_LIBS} GTest::gtest_main talvo_warnings)
  target_compile_definitions(${name} PRIVATE
    TALVO_BIN_DIR="${CMAKE_BINARY_DIR}/bin"
    TALVO_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    TALVO_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}")
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  if(P_KOREAN)
    talvo_korean(${name})
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS ${P_LABEL} TIMEOUT 300 FIXTURES_REQUIRED talvo_tmpdir
               ENVIRONMENT "TMPDIR=${TALVO_TEST_TMPDIR}")
endfunction()

# talvo_cgi_test(NAME SOURCES ... LIBS ...): a GoogleTest executable that
# drives built programs through the CGI runner (label "cgi").
function(talvo_cgi_test name)
  talvo_unit_test(${name} LABEL cgi ${ARGN} LIBS talvo_test_support)
endfunction()

# talvo_fuzz_target(NAME SOURCES ... LIBS ... CORPUS dir [SECONDS n]):
# a libFuzzer target, run by CTest for a bounded time from its seed corpus.
function(talvo_fuzz_target name)
  cmake_parse_arguments(P "" "CORPUS;SECONDS" "SOURCES;LIBS" ${ARGN})
  if(NOT TALVO_FUZZ)
    return()
  endif()
  if(NOT P_SECONDS)
    set(P_SECONDS 20)
  endif()
  add_executable(${name} ${P_SOURCES})
  target_link_libraries(${name} PRIVATE ${P_LIBS} talvo_warnings)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/fuzz)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  set(work ${CMAKE_BINARY_DIR}/fuzz/${name}.corpus)
  file(MAKE_DIRECTORY ${work})
  add_test(NAME ${name}
    COMMAND ${name} -max_total_time=${P_SECONDS} -timeout=10 -rss_limit_mb=2048
            -artifact_prefix=${CMAKE_BINARY_DIR}/fuzz/${name}- ${work} ${P_CORPUS})
  set_tests_properties(${name} PROPERTIES LABELS fuzz TIMEOUT ${P_SECONDS}0)
  talvo_test_temp_dir(${name})
endfunction()

# talvo_benchmark(NAME SOURCES ... LIBS ...): a Google Benchmark program in
# bin/bench, never run by CTest.
function(talvo_benchmark name)
  cmake_parse_arguments(P "KOREAN" "" "SOURCES;LIBS" ${ARGN})
  if(TALVO_SANITIZE OR TALVO_FUZZ)
    return()
  endif()
  find_package(benchmark REQUIRED)
  add_executable(${name} ${P_SOURCES})
  target_link_libraries(${name} PRIVATE ${P_LIBS} benchmark::benchmark talvo_warnings)
  target_compile_definitions(${name} PRIVATE TALVO_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  if(P_KOREAN)
    talvo_korean(${name})
  endif()
endfunction()

if(NOT TALVO_FUZZ)
  find_package(GTest REQUIRED)
endif()
