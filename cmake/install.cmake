# What `cmake --install` puts under the prefix, and the Debian package `cpack -G DEB` makes
# of it.
include(GNUInstallDirs)

install(TARGETS quillar quilcmd quilexport RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The manual pages carry the project's version, and the documentation folder of the prefix
# they are installed under (filled in at install time).
foreach(page IN ITEMS quillar quilcmd quilexport)
  configure_file(man/${page}.1.in ${CMAKE_BINARY_DIR}/man/${page}.1 @ONLY)
endforeach()
install(CODE "set(quillar_man_dir \"${CMAKE_BINARY_DIR}/man\")
set(quillar_mandir \"${CMAKE_INSTALL_MANDIR}\")
set(quillar_docdir \"${CMAKE_INSTALL_DOCDIR}\")")
install(SCRIPT cmake/install_man_pages.cmake)
# QUIL.CFG and QUIL.DAT side by side, as a run needs them in its current directory.
install(FILES README.md LICENSE examples/QUIL.CFG examples/QUIL.DAT
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY examples DESTINATION ${CMAKE_INSTALL_DOCDIR}
        USE_SOURCE_PERMISSIONS)

set(CPACK_PACKAGE_NAME quillar)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "QUILLAR maintainers <quillar@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "keeps a description listing (FILE.LST) of a directory of ZIP and ARJ archives")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# The libraries it links (zlib, libdeflate, ISA-L, libcrypto, the C runtime) come from dpkg-shlibdeps when it is there; the
# archivers it runs and libzip, which it loads at its first ZIP archive (so dpkg-shlibdeps
# does not see it), are named here.
find_program(QUILLAR_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(QUILLAR_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libzip4 (>= 1.7.3), unzip, arj")
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS
      "libzip4 (>= 1.7.3), zlib1g (>= 1:1.2.13), libdeflate0 (>= 1.14), libisal2 (>= 2.30), libssl3 (>= 3.0.0), liblhasa0, libc6 (>= 2.36), unzip, arj")
endif()
# The readers of ARC, PAK, ZOO and RAR archives, needed only when QUILLAR_FORMATS names them.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "unar, nomarch")
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
include(CPack)
