# Third-party libraries the base layer is built on; all come from Debian's -dev packages.
find_package(PkgConfig REQUIRED)
pkg_check_modules(OFDKIT_PC REQUIRED IMPORTED_TARGET
  expat zlib libdeflate freetype2 fontconfig libpng libjpeg libtiff-4 lcms2)
find_library(OFDKIT_GIF_LIBRARY NAMES gif REQUIRED)
find_path(OFDKIT_GIF_INCLUDE gif_lib.h REQUIRED)
find_package(Threads REQUIRED)

add_library(ofdkit_deps INTERFACE)
target_link_libraries(ofdkit_deps INTERFACE PkgConfig::OFDKIT_PC ${OFDKIT_GIF_LIBRARY} Threads::Threads)
target_include_directories(ofdkit_deps INTERFACE ${OFDKIT_GIF_INCLUDE})
