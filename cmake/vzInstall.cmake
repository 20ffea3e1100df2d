# The library as a CMake package: `cmake --install` puts the static
# libraries, the headers (include/vzprint, laid out as the sources include
# them) and the package configuration in place, so that a program writes
#
#   find_package(vzprint REQUIRED)
#   target_link_libraries(app PRIVATE vzprint::preview)
#
# vzprint::preview is the preview component with its window and everything
# below it; vzprint::list_report the list report on top of it.
include(CMakePackageConfigHelpers)
include(GNUInstallDirs)

get_property(vz_libraries GLOBAL PROPERTY VZ_LIBRARIES)
list(REMOVE_ITEM vz_libraries vz_demo_app vz_batch_app)
# The system libraries found here are linked through these two interface targets.
set_target_properties(vz_cups PROPERTIES EXPORT_NAME cups)
set_target_properties(vz_zint PROPERTIES EXPORT_NAME zint)
install(TARGETS ${vz_libraries} vz_cups vz_zint EXPORT vzprintTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vzprint)

# Public headers: those beside each directory's sources, not its src/ or tests/.
set(vz_header_dirs preview preview_window printer_settings list_report labels)
file(GLOB vz_platform_dirs LIST_DIRECTORIES true RELATIVE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/platform/*)
foreach(dir ${vz_header_dirs} ${vz_platform_dirs})
  if(NOT IS_DIRECTORY ${PROJECT_SOURCE_DIR}/${dir})
    continue()
  endif()
  file(GLOB headers ${PROJECT_SOURCE_DIR}/${dir}/*.h)
  get_filename_component(name ${dir} NAME)
  if(headers)
    install(FILES ${headers} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vzprint/${name})
  endif()
endforeach()

set(vz_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/vzprint)
install(EXPORT vzprintTargets NAMESPACE vzprint:: DESTINATION ${vz_cmake_dir})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/vzprintConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/vzprintConfig.cmake INSTALL_DESTINATION ${vz_cmake_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/vzprintConfigVersion.cmake COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/vzprintConfig.cmake ${PROJECT_BINARY_DIR}/vzprintConfigVersion.cmake
        DESTINATION ${vz_cmake_dir})
