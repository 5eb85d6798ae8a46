# The Debian package: `cpack -G DEB` in a build configured with CMAKE_INSTALL_PREFIX=/usr
# (tools/package.sh does it all). It holds what `cmake --install` lays out (the program, the bell's
# module, the assets, the launcher, icons and AppStream file) plus the copyright and changelog under
# /usr/share/doc/quillmere; its dependencies are computed by dpkg-shlibdeps from the binaries.

set(QM_PACKAGE_MAINTAINER "Verrick <packages@verrick.com>" CACHE STRING "Maintainer of the Debian package")

include(GNUInstallDirs)

# The changelog goes in compressed, without a time stamp or file name in the gzip header.
find_program(QM_GZIP gzip)
set(qm_changelog ${PROJECT_SOURCE_DIR}/packaging/linux/changelog)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${qm_changelog})
if(QM_GZIP)
  execute_process(COMMAND ${QM_GZIP} -9 -n -c ${qm_changelog} OUTPUT_FILE ${CMAKE_BINARY_DIR}/changelog.gz)
  install(FILES ${CMAKE_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quillmere)
  set(qm_manpage ${PROJECT_SOURCE_DIR}/packaging/linux/quillmere.1)
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${qm_manpage})
  execute_process(COMMAND ${QM_GZIP} -9 -n -c ${qm_manpage} OUTPUT_FILE ${CMAKE_BINARY_DIR}/quillmere.1.gz)
  install(FILES ${CMAKE_BINARY_DIR}/quillmere.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/packaging/linux/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quillmere)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillmere)
set(CPACK_PACKAGE_VENDOR Verrick)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "to-do list joined to a pomodoro timer")
# Lines of the extended description stay under 80 columns.
set(CPACK_PACKAGE_DESCRIPTION
    "Quillmere keeps your to-dos (potatoes) with subtasks, #tags, deadlines,
reminders and repeat rules, runs work and break phases on a pomodoro timer,
and after each work phase asks which tasks the finished tomato belongs to.
The history shows where the time went. All data stays in one local file;
every text is in English and Simplified Chinese.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QM_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Helpers the program runs: xdg-mime (link handler) and the desktop's file and D-Bus tools are
# optional; the fonts are what the look is drawn with when present.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, fonts-noto-cjk, fonts-noto-color-emoji")
set(CPACK_STRIP_FILES ON)
# The launcher's Exec line names the installed program: install with the final prefix into a staging
# folder (DESTDIR), never with the staging folder as the prefix.
# A Debian package installs under /usr whatever prefix the build was configured with.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
