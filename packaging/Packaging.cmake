# The Debian package: install rules and CPack's DEB generator (tools/package.sh runs cpack).
# The desktop entry, icon, AppStream file, man pages, changelog and copyright live beside this file.
set(LANHE_PKG_SRC ${CMAKE_CURRENT_LIST_DIR})
set(LANHE_PKG_OUT ${PROJECT_BINARY_DIR}/packaging)
set(LANHE_APP_ID cn.lanhe.lanhe)
set(LANHE_MAINTAINER "Lanhe developers <lanhe@example.com>" CACHE STRING "maintainer of the Debian package")

set(lanhe_programs lanhe lanhe_demo)
set(lanhe_manpages lanhe lanhe_demo)
if(TARGET lanhe_server)
  list(APPEND lanhe_programs lanhe_server)
  list(APPEND lanhe_manpages lanhe_server)
  # Installed, not enabled: a server machine enables it once /etc/lanhe/lanhe-server.ini exists.
  install(FILES ${LANHE_PKG_SRC}/lanhe-server.service DESTINATION /lib/systemd/system)
endif()
install(TARGETS ${lanhe_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Files made at build time: man pages and changelog compressed as Debian wants them, icon sizes.
set(generated)
foreach(page IN LISTS lanhe_manpages)
  set(out ${LANHE_PKG_OUT}/${page}.1.gz)
  add_custom_command(OUTPUT ${out}
    COMMAND sh -c "gzip -9n -c '${LANHE_PKG_SRC}/${page}.1' > '${out}'"
    DEPENDS ${LANHE_PKG_SRC}/${page}.1 VERBATIM)
  list(APPEND generated ${out})
  install(FILES ${out} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
set(out ${LANHE_PKG_OUT}/changelog.gz)
add_custom_command(OUTPUT ${out}
  COMMAND sh -c "gzip -9n -c '${LANHE_PKG_SRC}/changelog' > '${out}'"
  DEPENDS ${LANHE_PKG_SRC}/changelog VERBATIM)
list(APPEND generated ${out})
install(FILES ${out} ${LANHE_PKG_SRC}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

find_program(RSVG_CONVERT rsvg-convert)
if(RSVG_CONVERT)
  foreach(size 16 22 24 32 48 64 128 256)
    set(out ${LANHE_PKG_OUT}/icons/${size}x${size}/lanhe.png)
    add_custom_command(OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${LANHE_PKG_OUT}/icons/${size}x${size}
      COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -o ${out} ${LANHE_PKG_SRC}/lanhe.svg
      DEPENDS ${LANHE_PKG_SRC}/lanhe.svg VERBATIM)
    list(APPEND generated ${out})
    install(FILES ${out} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
else()
  message(STATUS "rsvg-convert not found: the package gets only the scalable icon (tools/install-deps.sh installs librsvg2-bin)")
endif()
add_custom_target(lanhe_package_files ALL DEPENDS ${generated})

# The operating manual the program shows (help window, F1): the program's own data, not
# /usr/share/doc, which a system may leave out.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/manual/ DESTINATION ${CMAKE_INSTALL_DATADIR}/lanhe/manual)
install(FILES ${LANHE_PKG_SRC}/lanhe.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${LANHE_PKG_SRC}/${LANHE_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${LANHE_PKG_SRC}/${LANHE_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lanhe)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "sales and delivery bills for a small trading business")
set(CPACK_PACKAGE_DESCRIPTION "A desktop program (in Chinese) for a small trading business: goods,
customers and employees, delivery bills, the customers' later payments, what
each customer owes, reports, printing through templates the user designs, and
backups. Account sets are embedded Firebird database files.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${LANHE_MAINTAINER})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Libraries come from dpkg-shlibdeps; these are used without being linked: the embedded engine
# plugin (libEngine12.so), the fonts of the windows (Noto) and of printing and PDFs (WenQuanYi, whose
# TrueType outlines give a PDF a text layer that reads back as printed), Qt's Chinese texts.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "firebird3.0-server-core, fonts-noto-cjk, fonts-wqy-microhei, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "firebird3.0-utils")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "firebird3.0-server")
set(CPACK_STRIP_FILES ON)
# The systemd unit's folder is absolute, so the package is staged with DESTDIR under the prefix
# the build was configured with (tools/package.sh makes it /usr).
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
