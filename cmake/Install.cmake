# Installation of a Talvo site: `cmake --install` (or `make install`, with
# PREFIX and DESTDIR) puts
#   the nine CGI programs          TALVO_INSTALL_CGIDIR  (lib/talvo/cgi-bin)
#   web assets: index page, style  TALVO_INSTALL_WWWDIR  (share/talvo/www)
#     sheets, icons, banners
#   xbtool, member-cookie          bin
#   example menus, .maindir        share/talvo/examples
# and, the first time only, starts a site: ".maindir" and "Temp/" beside
# the programs and a data directory TALVO_DATA_DIR (var/lib/talvo) with the
# example menus. A site's data, menus and ".maindir" are the operator's:
# installing again never overwrites them. Relative directories are taken
# below the installation prefix.
include(GNUInstallDirs)

set(TALVO_INSTALL_CGIDIR "lib/talvo/cgi-bin" CACHE STRING "Directory of the CGI programs")
set(TALVO_INSTALL_WWWDIR "share/talvo/www" CACHE STRING "Directory of the web assets (document root)")
set(TALVO_INSTALL_SHAREDIR "share/talvo/examples" CACHE STRING "Directory of the example menus and .maindir")
set(TALVO_DATA_DIR "var/lib/talvo" CACHE STRING "Main directory of a new site (menus and board data)")

# Web assets are made at build time: images drawn by make_images.py, pages
# and menus converted from the UTF-8 sources to EUC-KR.
set(talvo_web ${CMAKE_SOURCE_DIR}/web)
set(talvo_www ${CMAKE_BINARY_DIR}/www)
set(talvo_menus ${CMAKE_BINARY_DIR}/site-menus)
file(GLOB talvo_page_sources CONFIGURE_DEPENDS ${talvo_web}/site/www/*)
file(GLOB talvo_menu_sources CONFIGURE_DEPENDS ${talvo_web}/site/Menu/*)
add_custom_command(
  OUTPUT ${talvo_www}/.made
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${talvo_www} ${talvo_menus}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${talvo_www} ${talvo_menus}
  COMMAND python3 ${talvo_web}/make_images.py ${talvo_www}
  COMMAND ${CMAKE_COMMAND} -DSOURCES=${talvo_web}/site -DWWW=${talvo_www} -DMENUS=${talvo_menus}
          -P ${talvo_web}/install/convert-pages.cmake
  COMMAND ${CMAKE_COMMAND} -E touch ${talvo_www}/.made
  DEPENDS ${talvo_web}/make_images.py ${talvo_web}/install/convert-pages.cmake
          ${talvo_page_sources} ${talvo_menu_sources}
  COMMENT "Drawing the site's images and converting its pages and menus to EUC-KR")
add_custom_target(talvo_web_assets ALL DEPENDS ${talvo_www}/.made)

set(talvo_programs vadi rebo galo selfo talvoPatch09 chat murmo vistel portin)
install(TARGETS ${talvo_programs} RUNTIME DESTINATION ${TALVO_INSTALL_CGIDIR})
install(TARGETS xbtool member_cookie RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${talvo_www}/ DESTINATION ${TALVO_INSTALL_WWWDIR} PATTERN .made EXCLUDE)
install(DIRECTORY ${talvo_menus}/ DESTINATION ${TALVO_INSTALL_SHAREDIR}/Menu)
install(FILES ${talvo_web}/install/maindir.example DESTINATION ${TALVO_INSTALL_SHAREDIR})
install(CODE "
  set(TALVO_INSTALL_CGIDIR \"${TALVO_INSTALL_CGIDIR}\")
  set(TALVO_INSTALL_SHAREDIR \"${TALVO_INSTALL_SHAREDIR}\")
  set(TALVO_DATA_DIR \"${TALVO_DATA_DIR}\")")
install(SCRIPT ${talvo_web}/install/new-site.cmake)

# The installation itself is tested: where every file lands, and that a
# second installation keeps the site.
add_test(NAME install.layout
         COMMAND ${CMAKE_COMMAND} -DBUILD=${CMAKE_BINARY_DIR} -DSOURCE=${CMAKE_SOURCE_DIR}
                 -P ${CMAKE_SOURCE_DIR}/tests/install/check-install.cmake)
set_tests_properties(install.layout PROPERTIES LABELS install)
talvo_test_temp_dir(install.layout)
