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

# A header for every class and function the library exports for the application and the
# sibling modules, and the platform contracts their declarations name. Tests/install checks
# that each compiles on its own and that the library exports nothing without one.
set(QX_INSTALL_HEADERS
  Module/qxdriver/qxdriver.h
  # device records, the manager, its listeners and the device database
  Module/IDevice/IBaseDevice.h Module/IDevice/IDevice.h Module/IDevice/BaseDevice.h
  Module/DeviceManager/DeviceManager.h Module/DeviceManager/DeviceInforData.h
  Module/DeviceManager/IOSDeviceListen.h Module/DeviceManager/AndroidDeviceListen.h
  Module/DeviceManager/ITunesDeviceListen.h
  # the device-service classes
  Module/DeviceManager/Tethrix/Tethrix.h Module/DeviceManager/Tethrix/AMDevice.h
  Module/DeviceManager/Tethrix/AMService.h Module/DeviceManager/Tethrix/AFCFileReference.h
  Module/DeviceManager/Tethrix/AFCDirectoryAccess.h Module/DeviceManager/Tethrix/AMApplication.h
  Module/DeviceManager/Tethrix/AMInstallationProxy.h
  Module/DeviceManager/Tethrix/AMNotificationProxy.h
  Module/DeviceManager/Tethrix/AMSpringboardServices.h Module/DeviceManager/Tethrix/AMSyslogRelay.h
  Module/DeviceManager/Tethrix/AMFileRelay.h Module/DeviceManager/Tethrix/AMMobileRestartDevice.h
  Module/DeviceManager/Tethrix/AMMobileSync.h
  # Tools, the relocation functions, Public and the text encodings
  Common/Tools.h UtilityLib/BackupRelocation.h Common/Public.h Common/unicode.h
  Common/utf16_funtion.h
  # the STD_ functions, the ini object with its loader and writer, the logging front end
  UtilityLib/std_lib/std_str.h UtilityLib/std_lib/std_path.h UtilityLib/std_lib/std_file.h
  UtilityLib/std_lib/std_objc.h UtilityLib/ini_parser/IniObj.h
  UtilityLib/ini_parser/iniparser_patch.h Module/Log/log/log.h Module/Log/log/MyLogLayout.h
  # what the sibling modules provide (an application's own modules implement it)
  Platform/siblings/include/DeviceFactories.h)
list(TRANSFORM QX_INSTALL_HEADERS PREPEND ${PROJECT_SOURCE_DIR}/)
install(FILES ${QX_INSTALL_HEADERS} DESTINATION ${QX_INSTALL_INCLUDEDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/Include/plistCpp DESTINATION ${QX_INSTALL_INCLUDEDIR}
        FILES_MATCHING PATTERN "*.hpp" PATTERN "PlistInternal.hpp" EXCLUDE)
# The platform contracts that the device-service classes name, and the run loop on which an
# application receives device notifications. The others stay inside (cmake/qxdriver.map).
install(FILES
  ${PROJECT_SOURCE_DIR}/Platform/include/qxp/mobile_device.h
  ${PROJECT_SOURCE_DIR}/Platform/include/qxp/notification_center.h
  ${PROJECT_SOURCE_DIR}/Platform/include/qxp/null_object.h
  ${PROJECT_SOURCE_DIR}/Platform/include/qxp/stream.h
  ${PROJECT_SOURCE_DIR}/Platform/include/qxp/run_loop.h
  DESTINATION ${QX_INSTALL_INCLUDEDIR}/qxp)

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
