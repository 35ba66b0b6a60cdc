# cmake --install gives a package that another project finds with find_package(Korrin).
include(CMakePackageConfigHelpers)
install(EXPORT KorrinTargets NAMESPACE Korrin:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Korrin)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/KorrinConfig.cmake.in
    ${CMAKE_BINARY_DIR}/KorrinConfig.cmake INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Korrin)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/KorrinConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/KorrinConfig.cmake ${CMAKE_BINARY_DIR}/KorrinConfigVersion.cmake
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Korrin)
