# What `cmake --install` delivers: the library, its headers, a CMake package and a pkg-config file. All paths in them
# are relative, so the prefix may be chosen when installing.

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(TARGETS trelvideo EXPORT trelvideo INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY include/trelvideo TYPE INCLUDE)

set(package_directory ${CMAKE_INSTALL_LIBDIR}/cmake/trelvideo)
install(EXPORT trelvideo NAMESPACE trelvideo:: FILE trelvideoConfig.cmake DESTINATION ${package_directory})
write_basic_package_version_file(trelvideoConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/trelvideoConfigVersion.cmake DESTINATION ${package_directory})

cmake_path(RELATIVE_PATH CMAKE_INSTALL_PREFIX BASE_DIRECTORY ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig
    OUTPUT_VARIABLE prefix_from_pkgconfig)
cmake_path(RELATIVE_PATH CMAKE_INSTALL_FULL_INCLUDEDIR BASE_DIRECTORY ${CMAKE_INSTALL_PREFIX}
    OUTPUT_VARIABLE includedir_from_prefix)
configure_file(cmake/trelvideo.pc.in trelvideo.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/trelvideo.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
