# cmake --install gives a package that another project finds with find_package(Korrin).
include(CMakePackageConfigHelpers)
install(EXPORT KorrinTargets NAMESPACE Korrin:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Korrin)
# The CUDA and Direct3D 12 modules, which a program finds in PTX/ beside itself.
set(KORRIN_INSTALL_MODULEDIR ${CMAKE_INSTALL_LIBDIR}/Korrin/PTX)
install(DIRECTORY ${CMAKE_BINARY_DIR}/bin/PTX/ DESTINATION ${KORRIN_INSTALL_MODULEDIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/KorrinConfig.cmake.in
    ${CMAKE_BINARY_DIR}/KorrinConfig.cmake INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Korrin
    PATH_VARS KORRIN_INSTALL_MODULEDIR)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/KorrinConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/KorrinConfig.cmake ${CMAKE_BINARY_DIR}/KorrinConfigVersion.cmake
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Korrin)
