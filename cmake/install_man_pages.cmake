# Run by `cmake --install` and by cpack: installs the manual pages with the documentation
# folder they name under the prefix this install uses (/usr/local for cmake --install, /usr
# in the Debian package), which is known only now.
#   quillar_man_dir: the configured pages; quillar_mandir, quillar_docdir: GNUInstallDirs
if(IS_ABSOLUTE "${quillar_docdir}")
  set(docdir "${quillar_docdir}")
else()
  set(docdir "${CMAKE_INSTALL_PREFIX}/${quillar_docdir}")
endif()
foreach(page IN ITEMS quillar quilcmd quilexport)
  file(READ "${quillar_man_dir}/${page}.1" text)
  string(REPLACE "\${QUILLAR_DOCDIR}" "${docdir}" text "${text}")
  file(WRITE "${quillar_man_dir}/installed/${page}.1" "${text}")
  file(INSTALL "${quillar_man_dir}/installed/${page}.1"
       DESTINATION "${CMAKE_INSTALL_PREFIX}/${quillar_mandir}/man1")
endforeach()
