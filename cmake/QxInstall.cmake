# `cmake --install`: the shared library (with the sibling modules' library it needs), the
# headers an application and the sibling modules include, the device database, a CMake
# package (find_package(qxdriver) -> qxdriver::qxdriver) and a pkg-config file (qxdriver.pc).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(QX_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/qxdriver)
set(QX_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/qxdriver)

# Installed beside each other; each finds the other through its own folder.
set_target_properties(qxdriver PROPERTIES INSTALL_RPATH "$ORIGIN")
install(TARGETS qxdriver LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
if(TARGET qx_siblings)
  install(TARGETS qx_siblings LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
endif()

install(FILES
  ${PROJECT_SOURCE_DIR}/Module/qxdriver/qxdriver.h
  ${PROJECT_SOURCE_DIR}/Module/DeviceManager/DeviceManager.h
  ${PROJECT_SOURCE_DIR}/Module/DeviceManager/DeviceInforData.h
  ${PROJECT_SOURCE_DIR}/Module/IDevice/IBaseDevice.h
  ${PROJECT_SOURCE_DIR}/Module/IDevice/IDevice.h
  ${PROJECT_SOURCE_DIR}/Module/IDevice/BaseDevice.h
  ${PROJECT_SOURCE_DIR}/UtilityLib/BackupRelocation.h
  ${PROJECT_SOURCE_DIR}/Common/Tools.h
  DESTINATION ${QX_INSTALL_INCLUDEDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/Include/plistCpp DESTINATION ${QX_INSTALL_INCLUDEDIR}
        FILES_MATCHING PATTERN "*.hpp" PATTERN "PlistInternal.hpp" EXCLUDE)

install(FILES ${QX_DEVICE_DATA} DESTINATION ${CMAKE_INSTALL_DATADIR}/qxdriver)

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/qxdriverConfig.cmake.in
  ${PROJECT_BINARY_DIR}/qxdriverConfig.cmake
  INSTALL_DESTINATION ${QX_INSTALL_CMAKEDIR}
  PATH_VARS CMAKE_INSTALL_LIBDIR QX_INSTALL_INCLUDEDIR)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/qxdriverConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/qxdriverConfig.cmake
              ${PROJECT_BINARY_DIR}/qxdriverConfigVersion.cmake
        DESTINATION ${QX_INSTALL_CMAKEDIR})

# The .pc file names its prefix relative to its own folder, so an installation can move.
file(RELATIVE_PATH QX_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
configure_file(${PROJECT_SOURCE_DIR}/cmake/qxdriver.pc.in ${PROJECT_BINARY_DIR}/qxdriver.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/qxdriver.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
