# The allow-list HTML sanitizer of post bodies as a library of its own, built
# with either compiler: the board engine links it, and so does its fuzz
# target (the fuzz build leaves the board engine out). It links the HTML5
# parser gumbo from its static archive, as the CGI programs are linked
# statically, and carries EUC-KR tables generated from the C library's
# converters at build time.
include_guard(GLOBAL)

find_path(GUMBO_INCLUDE_DIR gumbo.h REQUIRED)
find_library(GUMBO_LIBRARY NAMES libgumbo.a gumbo REQUIRED)

set(html_sanitizer_dir ${CMAKE_CURRENT_LIST_DIR})
add_executable(html_sanitizer_charset_gen ${html_sanitizer_dir}/html_sanitizer_charset_gen.cc)
target_include_directories(html_sanitizer_charset_gen PRIVATE ${html_sanitizer_dir})
target_link_libraries(html_sanitizer_charset_gen PRIVATE talvo_warnings)
set_target_properties(html_sanitizer_charset_gen PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})

set(html_sanitizer_table ${CMAKE_CURRENT_BINARY_DIR}/html_sanitizer_charset_table.cc)
add_custom_command(OUTPUT ${html_sanitizer_table}
  COMMAND html_sanitizer_charset_gen ${html_sanitizer_table}
  DEPENDS html_sanitizer_charset_gen
  COMMENT "Generating the EUC-KR tables of the HTML sanitizer")

add_library(talvo_html_sanitizer STATIC
  ${html_sanitizer_dir}/html_sanitizer.cc
  ${html_sanitizer_dir}/html_sanitizer_arena.cc
  ${html_sanitizer_dir}/html_sanitizer_charset.cc
  ${html_sanitizer_table})
target_include_directories(talvo_html_sanitizer
  PUBLIC ${html_sanitizer_dir}
  PRIVATE ${GUMBO_INCLUDE_DIR})
target_link_libraries(talvo_html_sanitizer PRIVATE ${GUMBO_LIBRARY} talvo_warnings)
