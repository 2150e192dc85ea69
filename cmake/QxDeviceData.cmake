# The device-information database "DeviceData.infor", generated from Debian's data packages:
# the Android udev rules (android-sdk-platform-tools-common) and usb.ids (usb.ids). See
# scripts/make-device-db.py for what goes into it. The build keeps one copy in
# ${PROJECT_BINARY_DIR}/data and puts it beside every executable that asks for it
# (qx_place_device_data); `cmake --install` puts it in <datadir>/qxdriver, where the library
# looks when an application ships none beside its executable.
include(GNUInstallDirs)
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(_qx_rules_default /lib/udev/rules.d/51-android.rules)
if(NOT EXISTS ${_qx_rules_default} AND EXISTS /usr/lib/udev/rules.d/51-android.rules)
  set(_qx_rules_default /usr/lib/udev/rules.d/51-android.rules)
endif()
set(QX_ANDROID_RULES ${_qx_rules_default} CACHE FILEPATH "Android udev rules for DeviceData.infor")
set(QX_USB_IDS /usr/share/misc/usb.ids CACHE FILEPATH "usb.ids for DeviceData.infor")

set(QX_DEVICE_DATA ${PROJECT_BINARY_DIR}/data/DeviceData.infor)
set(_qx_data_inputs ${PROJECT_SOURCE_DIR}/scripts/make-device-db.py)
set(_qx_data_missing)
foreach(input QX_ANDROID_RULES QX_USB_IDS)
  if(EXISTS ${${input}})
    list(APPEND _qx_data_inputs ${${input}})
  else()
    list(APPEND _qx_data_missing ${${input}})
  endif()
endforeach()
if(_qx_data_missing)
  list(JOIN _qx_data_missing ", " _qx_missing_text)
  message(WARNING "DeviceData.infor is built without ${_qx_missing_text} (install the packages "
                  "usb.ids and android-sdk-platform-tools-common): no Android phone will be "
                  "recognised")
endif()

add_custom_command(
  OUTPUT ${QX_DEVICE_DATA}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/data
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/scripts/make-device-db.py
          --rules ${QX_ANDROID_RULES} --usb-ids ${QX_USB_IDS} --output ${QX_DEVICE_DATA}
  DEPENDS ${_qx_data_inputs}
  COMMENT "Generating DeviceData.infor"
  VERBATIM)
add_custom_target(qx_device_data ALL DEPENDS ${QX_DEVICE_DATA})

# The library looks for the installed database relative to its own folder.
file(RELATIVE_PATH QX_DATA_DIR_FROM_LIBDIR /prefix/${CMAKE_INSTALL_LIBDIR}
     /prefix/${CMAKE_INSTALL_DATADIR}/qxdriver)
set_property(SOURCE ${PROJECT_SOURCE_DIR}/Module/DeviceManager/DeviceInforData.cpp
             TARGET_DIRECTORY qx_devices APPEND PROPERTY COMPILE_DEFINITIONS
             QX_DATA_DIR_FROM_LIBDIR="${QX_DATA_DIR_FROM_LIBDIR}")

# Copies the database into the folder of `target`'s file after each build of it.
function(qx_place_device_data target)
  add_dependencies(${target} qx_device_data)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${QX_DEVICE_DATA} $<TARGET_FILE_DIR:${target}>
    VERBATIM)
endfunction()
