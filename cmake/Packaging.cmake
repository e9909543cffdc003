# What cmake --install writes beside the library for the projects that use
# it: the CMake package (find_package(OrvaneSettingsFileConverter 1.0) gives
# the imported target Orvane::SettingsFileConverter), on Linux a pkg-config
# file, and the documentation with the notices of the third-party code that
# is compiled in.
include(CMakePackageConfigHelpers)

install(EXPORT OrvaneSettingsFileConverterTargets
        NAMESPACE Orvane::
        FILE OrvaneSettingsFileConverterTargets.cmake
        DESTINATION ${ORVANE_INSTALL_CMAKEDIR})
configure_package_config_file(
    ${PROJECT_SOURCE_DIR}/cmake/OrvaneSettingsFileConverterConfig.cmake.in
    ${PROJECT_BINARY_DIR}/package/OrvaneSettingsFileConverterConfig.cmake
    INSTALL_DESTINATION ${ORVANE_INSTALL_CMAKEDIR})
# Any 1.x satisfies a request for 1.0; the pointer size must match (the DLL
# is 32-bit).
write_basic_package_version_file(
    ${PROJECT_BINARY_DIR}/package/OrvaneSettingsFileConverterConfigVersion.cmake
    VERSION ${PROJECT_VERSION}
    COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/package/OrvaneSettingsFileConverterConfig.cmake
              ${PROJECT_BINARY_DIR}/package/OrvaneSettingsFileConverterConfigVersion.cmake
        DESTINATION ${ORVANE_INSTALL_CMAKEDIR})

if(NOT WIN32)
    # The paths in the .pc file are relative to its own folder, so that the
    # installed tree may be moved; installed into /usr (the Debian packages)
    # they are the plain system paths.
    set(pkgconfig_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
    if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
        set(ORVANE_PC_PREFIX /usr)
    else()
        file(RELATIVE_PATH prefix_from_pcfiledir /${pkgconfig_dir} /)
        string(REGEX REPLACE "/$" "" prefix_from_pcfiledir "${prefix_from_pcfiledir}")
        set(ORVANE_PC_PREFIX "\${pcfiledir}/${prefix_from_pcfiledir}")
    endif()
    configure_file(${PROJECT_SOURCE_DIR}/cmake/orvane-settings-file-converter.pc.in
                   ${PROJECT_BINARY_DIR}/package/orvane-settings-file-converter.pc @ONLY)
    install(FILES ${PROJECT_BINARY_DIR}/package/orvane-settings-file-converter.pc
            DESTINATION ${pkgconfig_dir})
endif()

# The front page (on Windows a short README.txt of its own, with CR LF line
# ends, for those who unpack the zip), the notices, what host developers need
# beside the binaries (calling the library, installing it, the file format)
# and the examples of hosts.
if(WIN32)
    configure_file(${PROJECT_SOURCE_DIR}/doc/README-WIN32.txt ${PROJECT_BINARY_DIR}/package/README.txt
                   @ONLY NEWLINE_STYLE CRLF)
    set(front_page ${PROJECT_BINARY_DIR}/package/README.txt)
else()
    set(front_page ${PROJECT_SOURCE_DIR}/README.md)
endif()
install(FILES ${front_page} ${PROJECT_SOURCE_DIR}/NOTICE
              ${PROJECT_SOURCE_DIR}/doc/api.md ${PROJECT_SOURCE_DIR}/doc/installing.md
              ${PROJECT_SOURCE_DIR}/doc/file-format.md
        DESTINATION ${ORVANE_INSTALL_DOCDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${ORVANE_INSTALL_DOCDIR}/examples)
