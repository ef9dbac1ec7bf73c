# Installation step: starts a site the first time it is installed, never
# touching one that exists. Beside the programs go ".maindir" (naming the
# main directory) and "Temp/"; the main directory gets the example menus
# and their data directories (a file-archive board's uploads in File/).
# The example menus name the main directory where they refer to another
# menu's data ("@MAINDIR@" in the sources).
# Paths below DESTDIR are written; the files name the paths without it.
function(talvo_absolute dir out)
  if(IS_ABSOLUTE "${dir}")
    set(${out} "${dir}" PARENT_SCOPE)
  else()
    set(${out} "${CMAKE_INSTALL_PREFIX}/${dir}" PARENT_SCOPE)
  endif()
endfunction()

talvo_absolute("${TALVO_INSTALL_CGIDIR}" cgidir)
talvo_absolute("${TALVO_INSTALL_SHAREDIR}" sharedir)
talvo_absolute("${TALVO_DATA_DIR}" maindir)
set(stage "$ENV{DESTDIR}")
string(LENGTH "${maindir}" length)
if(length GREATER 63)
  message(FATAL_ERROR "The main directory ${maindir} is longer than the 63 bytes "
                      "that .maindir may name; choose a shorter TALVO_DATA_DIR")
endif()

function(write_menu from to)
  file(READ "${from}" text)
  string(REPLACE "@MAINDIR@" "${maindir}" text "${text}")
  file(WRITE "${to}" "${text}")
endfunction()

file(GLOB examples "${stage}${sharedir}/Menu/*")
foreach(example ${examples})
  write_menu("${example}" "${example}")
endforeach()

file(MAKE_DIRECTORY "${stage}${cgidir}/Temp")
if(EXISTS "${stage}${cgidir}/.maindir")
  message(STATUS "Kept: ${stage}${cgidir}/.maindir")
else()
  message(STATUS "Writing: ${stage}${cgidir}/.maindir (${maindir})")
  file(WRITE "${stage}${cgidir}/.maindir" "${maindir}\n")
endif()

if(EXISTS "${stage}${maindir}/Menu")
  message(STATUS "Kept: the site in ${stage}${maindir}")
  return()
endif()
message(STATUS "Starting a site in ${stage}${maindir} with the example menus")
file(MAKE_DIRECTORY "${stage}${maindir}/Menu")
foreach(example ${examples})
  get_filename_component(menu "${example}" NAME)
  write_menu("${example}" "${stage}${maindir}/Menu/${menu}")
  file(STRINGS "${example}" lines)
  if(NOT lines MATCHES "(^|;)DIRECTORY=.")
    file(MAKE_DIRECTORY "${stage}${maindir}/${menu}")
    if(lines MATCHES "(^|;)CGI=vadi")
      file(MAKE_DIRECTORY "${stage}${maindir}/${menu}/File")
    endif()
  endif()
endforeach()
