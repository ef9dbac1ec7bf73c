# Installs the build below a staging directory twice, as a packager or an
# operator upgrading a site would, and checks what lands where: the nine
# programs and nothing else beside them, the web assets, xbtool, the
# examples, a new site's ".maindir" and main directory; and that the second
# installation keeps the site's ".maindir", menus and data.
# Usage: cmake -DBUILD=build_dir -DSOURCE=source_dir -P check-install.cmake
set(work "$ENV{TMPDIR}/install-check")
set(stage "${work}/stage")
set(prefix "/srv/talvo-check")
set(root "${stage}${prefix}")
file(REMOVE_RECURSE "${work}")

function(fail message)
  file(REMOVE_RECURSE "${work}")
  message(FATAL_ERROR "${message}")
endfunction()

function(install_stage)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${stage}
                          ${CMAKE_COMMAND} --install ${BUILD} --prefix ${prefix}
                  OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE failed)
  if(failed)
    fail("installation failed:\n${out}")
  endif()
endfunction()

function(expect_file path expected)
  if(NOT EXISTS "${path}")
    fail("missing: ${path}")
  endif()
  file(READ "${path}" text)
  if(NOT text STREQUAL expected)
    fail("${path} holds\n${text}\ninstead of\n${expected}")
  endif()
endfunction()

install_stage()
if(EXISTS "${prefix}")
  fail("the installation wrote ${prefix} outside DESTDIR")
endif()

set(cgi "${root}/lib/talvo/cgi-bin")
file(GLOB programs RELATIVE "${cgi}" "${cgi}/*")
list(SORT programs)
set(expected .maindir chat.cgi galo.cgi murmo.cgi portin.cgi rebo.cgi selfo.cgi talvoPatch09.cgi vadi.cgi vistel.cgi Temp)
list(SORT expected)
if(NOT programs STREQUAL expected)
  fail("the CGI directory holds ${programs}, not ${expected}")
endif()
foreach(file bin/xbtool bin/member-cookie share/talvo/www/index.html share/talvo/www/style.css share/talvo/www/Icon/home.gif
             share/talvo/www/ad/adver0/adva00.gif share/talvo/www/ad/adver/adv01.htm
             share/talvo/examples/maindir.example share/talvo/examples/Menu/pds)
  if(NOT EXISTS "${root}/${file}")
    fail("missing: ${file}")
  endif()
endforeach()
if(EXISTS "${root}/share/talvo/www/.made")
  fail("the build's stamp file was installed")
endif()

# The new site: ".maindir" names the main directory as served, without the
# staging directory; the menus are EUC-KR, the photo menu names the free
# board's data there, the file-archive board has its upload directory.
set(data "${root}/var/lib/talvo")
expect_file("${cgi}/.maindir" "${prefix}/var/lib/talvo\n")
execute_process(COMMAND iconv -f EUC-KR -t UTF-8 "${data}/Menu/pds" OUTPUT_VARIABLE menu RESULT_VARIABLE failed)
file(READ "${SOURCE}/web/site/Menu/pds" source_menu)
if(failed OR NOT menu STREQUAL source_menu)
  fail("the installed pds menu is not the EUC-KR form of web/site/Menu/pds")
endif()
file(STRINGS "${data}/Menu/photo" directory REGEX "^DIRECTORY=")
if(NOT directory STREQUAL "DIRECTORY=${prefix}/var/lib/talvo/free")
  fail("the photo menu names ${directory}")
endif()
if(NOT IS_DIRECTORY "${data}/pds/File" OR NOT IS_DIRECTORY "${cgi}/Temp")
  fail("the new site lacks pds/File or Temp")
endif()

# The operator's changes survive another installation.
file(WRITE "${cgi}/.maindir" "/var/www/site-data\n")
file(WRITE "${data}/Menu/pds" "CGI=vadi\nTITLE=changed\n")
file(WRITE "${data}/pds/vadidata.dbf" "records")
file(REMOVE "${data}/Menu/free")
install_stage()
expect_file("${cgi}/.maindir" "/var/www/site-data\n")
expect_file("${data}/Menu/pds" "CGI=vadi\nTITLE=changed\n")
expect_file("${data}/pds/vadidata.dbf" "records")
if(EXISTS "${data}/Menu/free")
  fail("a menu the operator removed came back")
endif()
file(REMOVE_RECURSE "${work}")
