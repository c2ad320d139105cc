# Installing and packaging: `cmake --install build --prefix DIR` gives a
# working tree (bin/, share/man/man1/, share/doc/trefoil/), and
# `cpack -G DEB` in the build folder makes trefoil_<version>_<arch>.deb.
include(GNUInstallDirs)
