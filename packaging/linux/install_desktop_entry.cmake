# Run by `cmake --install`: installs the launcher with the installed program's full path in Exec and
# TryExec, so it works for any prefix, on PATH or not. Expects QM_DESKTOP_TEMPLATE, QM_STAGING_DIR,
# QM_BINDIR and QM_DATADIR.
file(READ "${QM_DESKTOP_TEMPLATE}" text)
set(exe "${CMAKE_INSTALL_PREFIX}/${QM_BINDIR}/quillmere")
cmake_path(NORMAL_PATH exe)
# An Exec argument: inside double quotes " ` $ \ take a backslash, then every backslash is doubled by
# the string rules of the file, and "%" is doubled so it is not read as a field code.
set(quoted "${exe}")
string(REPLACE "\\" "\\\\" quoted "${quoted}")
string(REPLACE "\"" "\\\"" quoted "${quoted}")
string(REPLACE "`" "\\`" quoted "${quoted}")
string(REPLACE "$" "\\$" quoted "${quoted}")
string(REPLACE "\\" "\\\\" quoted "${quoted}")
string(REPLACE "%" "%%" quoted "${quoted}")
string(REPLACE "\nExec=quillmere %u\n" "\nExec=\"${quoted}\" %u\n" text "${text}")
string(REPLACE "\nTryExec=quillmere\n" "\nTryExec=${exe}\n" text "${text}")
# One staging folder per destination: installs to different places (a package being built while
# the build is installed elsewhere) never hand each other their launcher.
string(MD5 destination "$ENV{DESTDIR}|${CMAKE_INSTALL_PREFIX}")
set(staged "${QM_STAGING_DIR}/launcher-${destination}/com.verrick.quillmere.desktop")
file(WRITE "${staged}" "${text}")
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${QM_DATADIR}/applications" TYPE FILE FILES "${staged}")
