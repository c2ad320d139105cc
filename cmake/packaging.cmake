# Installing and packaging.
#
#   cmake --build build --target programs    # what is installed: the programs
#   cmake --install build --prefix /tmp/x    # bin/, share/man/man1/, share/doc/trefoil/
#   cd build && cpack -G DEB                 # trefoil_<version>_<arch>.deb
#
# The package's dependencies are worked out from the programs themselves by
# dpkg-shlibdeps, so they are the Debian runtime libraries they link.
#
# cpack builds only the programs it packages, on every core (or on
# CMAKE_BUILD_PARALLEL_LEVEL of them), rather than everything as `make
# install` would: `install` does not depend on `all`, so build the programs
# (or everything) before `cmake --build build --target install`.
include(GNUInstallDirs)

set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
add_custom_target(programs)
foreach(program trefoil trefoil-capture)
  if(TARGET ${program})
    add_dependencies(programs ${program})
    # A program not built yet is named, with how to build it, before anything
    # is copied.
    install(CODE "if(NOT EXISTS \"$<TARGET_FILE:${program}>\")
      message(FATAL_ERROR \"${program} is not built yet: cmake --build ${PROJECT_BINARY_DIR} --target programs\")
    endif()")
  endif()
endforeach()
foreach(program trefoil trefoil-capture)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    # The man pages are written by hand and installed as they are.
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
# Run by cpack before it installs: builds the programs (see above).
set(CPACK_TREFOIL_BINARY_DIR ${PROJECT_BINARY_DIR})
set(CPACK_INSTALL_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/build_programs.cmake)
include(CPack)
