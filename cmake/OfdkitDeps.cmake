# Third-party libraries the base layer is built on; all come from Debian's -dev packages.
find_package(PkgConfig REQUIRED)
pkg_check_modules(OFDKIT_PC REQUIRED IMPORTED_TARGET
  expat zlib libdeflate freetype2 fontconfig libpng libjpeg libtiff-4 lcms2 libopenjp2 libwebp)
find_library(OFDKIT_GIF_LIBRARY NAMES gif REQUIRED)
find_path(OFDKIT_GIF_INCLUDE gif_lib.h REQUIRED)
find_package(Threads REQUIRED)

add_library(ofdkit_deps INTERFACE)
target_link_libraries(ofdkit_deps INTERFACE PkgConfig::OFDKIT_PC ${OFDKIT_GIF_LIBRARY} Threads::Threads)
target_include_directories(ofdkit_deps INTERFACE ${OFDKIT_GIF_INCLUDE})

# JBIG2 decoding links a copyleft library, so it is left out unless asked for.
if(OFDKIT_WITH_JBIG2)
  pkg_check_modules(OFDKIT_JBIG2 REQUIRED IMPORTED_TARGET jbig2dec)
  target_link_libraries(ofdkit_deps INTERFACE PkgConfig::OFDKIT_JBIG2)
  target_compile_definitions(ofdkit_deps INTERFACE OFDKIT_WITH_JBIG2=1)
endif()

# The tests and benchmarks stand in for the host's MD5 digest hook with
# OpenSSL's; the library itself links no hash code.
if(OFDKIT_BUILD_TESTS OR OFDKIT_BUILD_BENCH)
  find_package(OpenSSL 3 REQUIRED COMPONENTS Crypto)
  add_library(ofdkit_test_md5 INTERFACE)
  target_link_libraries(ofdkit_test_md5 INTERFACE OpenSSL::Crypto)
endif()
