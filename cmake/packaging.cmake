# Installing and packaging.
#
#   cmake --install build --prefix /tmp/x    # bin/, share/man/man1/, share/doc/trefoil/
#   cd build && cpack -G DEB                 # trefoil_<version>_<arch>.deb
#
# The package's dependencies are worked out from the programs themselves by
# dpkg-shlibdeps, so they are the Debian runtime libraries they link.
include(GNUInstallDirs)

foreach(program trefoil trefoil-capture)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    install(FILES ${PROJECT_SOURCE_DIR}/docs/man/${program}.1
            DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_PACKAGE_NAME trefoil)
set(CPACK_PACKAGE_VENDOR "the trefoil developers")
set(CPACK_PACKAGE_CONTACT "trefoil developers <trefoil@example.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "spinning, Gouraud-shaded trefoil knot tube in 320x200")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "A pixel-exact recreation of a real-time demo: a tube swept around a trefoil knot, rotated, "
  "sorted far to near and Gouraud-filled into a 320x200 frame of 256 colours, shown in a "
  "window or in a terminal. trefoil-capture writes its frames as PNG, GIF, raw or RGB files, "
  "or streams them to a video encoder.")
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
