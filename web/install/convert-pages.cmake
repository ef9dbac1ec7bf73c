# Build step: the site's pages and example menus, kept in UTF-8 in the
# sources, written in EUC-KR like every page; the style sheets copied.
# Menus keep "@MAINDIR@", which installation replaces by the main directory.
# Usage: cmake -DSOURCES=web/site -DWWW=dir -DMENUS=dir -P convert-pages.cmake
find_program(ICONV iconv REQUIRED)

function(to_euc_kr from to)
  execute_process(COMMAND ${ICONV} -f UTF-8 -t EUC-KR ${from} OUTPUT_FILE ${to}
                  RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${from} is not text that EUC-KR can hold")
  endif()
endfunction()

file(GLOB pages ${SOURCES}/www/*)
foreach(page ${pages})
  get_filename_component(name ${page} NAME)
  if(name MATCHES "\\.html$")
    to_euc_kr(${page} ${WWW}/${name})
  else()
    file(COPY ${page} DESTINATION ${WWW})
  endif()
endforeach()

file(GLOB menus ${SOURCES}/Menu/*)
foreach(menu ${menus})
  get_filename_component(name ${menu} NAME)
  to_euc_kr(${menu} ${MENUS}/${name})
endforeach()
