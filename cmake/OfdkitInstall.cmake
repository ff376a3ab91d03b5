include(CMakePackageConfigHelpers)

install(TARGETS ofdkit EXPORT ofdkitTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY include/ofdkit DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
# ofdkit_deps is link-only for the shared library; export an empty stand-in so the
# exported target set is complete.
install(TARGETS ofdkit_deps EXPORT ofdkitTargets)

install(EXPORT ofdkitTargets NAMESPACE ofdkit:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/ofdkit)
configure_package_config_file(cmake/ofdkitConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/ofdkitConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/ofdkit)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/ofdkitConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/ofdkitConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/ofdkitConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/ofdkit)

configure_file(cmake/ofdkit.pc.in ${CMAKE_CURRENT_BINARY_DIR}/ofdkit.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/ofdkit.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
