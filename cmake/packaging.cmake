# Installation and packages of the Linux build: `cmake --install` lays out the VST 2.x
# plug-in, the LV2 bundle, the CLAP plug-in, the VST 3 bundle and the renderer as Debian's
# plug-in packages do; CPack makes the Debian package from that, and (target
# package_windows) the zip of the two Windows DLLs and the 64-bit CLAP plug-in and VST 3
# bundle from the sibling Windows builds.
set(VF_DOC_DIR share/doc/velquard-fuzz)
set(VF_PACKAGE_DIR ${CMAKE_BINARY_DIR}/packages)
set(VF_FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

install(TARGETS velquard_vst2 LIBRARY DESTINATION lib/vst PERMISSIONS ${VF_FILE_PERMISSIONS})
# The bundle's shared objects as targets (so that packages strip them), its Turtle as files.
set(VF_LV2_INSTALL_DIR lib/lv2/${VF_PLUGIN_NAME}.lv2)
install(TARGETS velquard_lv2 LIBRARY DESTINATION ${VF_LV2_INSTALL_DIR} PERMISSIONS ${VF_FILE_PERMISSIONS})
if(TARGET velquard_lv2_ui)
  install(TARGETS velquard_lv2_ui LIBRARY DESTINATION ${VF_LV2_INSTALL_DIR} PERMISSIONS ${VF_FILE_PERMISSIONS})
endif()
install(FILES ${VF_LV2_TTL} DESTINATION ${VF_LV2_INSTALL_DIR})
if(TARGET velquard_clap)
  install(TARGETS velquard_clap LIBRARY DESTINATION lib/clap PERMISSIONS ${VF_FILE_PERMISSIONS})
endif()
if(TARGET velquard_vst3)
  # The bundle as hosts expect it: VelquardFuzz.vst3/Contents/x86_64-linux/VelquardFuzz.so.
  install(TARGETS velquard_vst3 LIBRARY
          DESTINATION lib/vst3/${VF_PLUGIN_NAME}.vst3/Contents/${CMAKE_SYSTEM_PROCESSOR}-linux
          PERMISSIONS ${VF_FILE_PERMISSIONS})
endif()
install(TARGETS velquard-render RUNTIME DESTINATION bin)
install(FILES README.md LICENSE DESTINATION ${VF_DOC_DIR})
# What Debian asks of every package's documentation folder: the copyright and a changelog.
configure_file(cmake/debian-changelog.in ${CMAKE_BINARY_DIR}/debian/changelog @ONLY)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/debian/changelog.gz
  COMMAND gzip -9nkf ${CMAKE_BINARY_DIR}/debian/changelog
  DEPENDS ${CMAKE_BINARY_DIR}/debian/changelog
  VERBATIM)
add_custom_target(velquard_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/debian/changelog.gz)
install(FILES ${CMAKE_BINARY_DIR}/debian/changelog.gz DESTINATION ${VF_DOC_DIR})
# The renderer's manual page, compressed as Debian keeps them.
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/man/velquard-render.1.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/docs/velquard-render.1 ${CMAKE_BINARY_DIR}/man/
  COMMAND gzip -9nf ${CMAKE_BINARY_DIR}/man/velquard-render.1
  DEPENDS ${PROJECT_SOURCE_DIR}/docs/velquard-render.1
  VERBATIM)
add_custom_target(velquard_manual ALL DEPENDS ${CMAKE_BINARY_DIR}/man/velquard-render.1.gz)
install(FILES ${CMAKE_BINARY_DIR}/man/velquard-render.1.gz DESTINATION share/man/man1)
install(FILES LICENSE DESTINATION ${VF_DOC_DIR} RENAME copyright)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velquard-fuzz)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Velquard Software")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "stereo fuzz-distortion audio effect (VST 2.x, VST 3, LV2, CLAP)")
set(CPACK_PACKAGE_DIRECTORY ${VF_PACKAGE_DIR})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Velquard Software <packages@velquard.example>")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Velquard Fuzz sums its two inputs, splits them into five bands, drives each
band into a soft clipper and mixes them back through a three-band tone EQ; the
right channel can be inverted and delayed for width. Ten parameters, nine
factory programs, and an editor window (X11).

This package holds the VST 2.x plug-in (/usr/lib/vst), the VST 3 bundle
(/usr/lib/vst3), the LV2 bundle with its UI (/usr/lib/lv2), the CLAP plug-in
(/usr/lib/clap) and velquard-render, which renders audio files through the
plug-in.")
include(CPack)

# The Windows archive, from the DLLs of the Windows builds beside this one.
set(VF_WINDOWS_BUILD_ROOT ${CMAKE_BINARY_DIR}/.. CACHE PATH "Folder holding the win32 and win64 builds")
set(VF_WINDOWS_STAGING ${CMAKE_BINARY_DIR}/windows-staging)
configure_file(cmake/windows-install.txt.in ${CMAKE_BINARY_DIR}/windows/INSTALL.txt @ONLY)
configure_file(cmake/CPackWindows.cmake.in ${CMAKE_BINARY_DIR}/CPackWindowsConfig.cmake @ONLY)
add_custom_target(package_windows
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${VF_WINDOWS_STAGING}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${VF_WINDOWS_STAGING}
  COMMAND ${CMAKE_COMMAND} -E copy ${VF_WINDOWS_BUILD_ROOT}/win32/${VF_PLUGIN_NAME}.dll
          ${VF_WINDOWS_STAGING}/${VF_PLUGIN_NAME}-32bit.dll
  COMMAND ${CMAKE_COMMAND} -E copy ${VF_WINDOWS_BUILD_ROOT}/win64/${VF_PLUGIN_NAME}.dll
          ${VF_WINDOWS_STAGING}/${VF_PLUGIN_NAME}-64bit.dll
  COMMAND ${CMAKE_COMMAND} -E copy ${VF_WINDOWS_BUILD_ROOT}/win64/clap/${VF_PLUGIN_NAME}.clap
          ${VF_WINDOWS_STAGING}/${VF_PLUGIN_NAME}.clap
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${VF_WINDOWS_BUILD_ROOT}/win64/vst3/${VF_PLUGIN_NAME}.vst3
          ${VF_WINDOWS_STAGING}/${VF_PLUGIN_NAME}.vst3
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_BINARY_DIR}/windows/INSTALL.txt ${PROJECT_SOURCE_DIR}/LICENSE
          ${VF_WINDOWS_STAGING}
  COMMAND cpack --config ${CMAKE_BINARY_DIR}/CPackWindowsConfig.cmake
  COMMENT "Packing the Windows DLLs"
  VERBATIM)
