# Desktop installation: `cmake --install build --prefix P` lays the game out the way a desktop
# expects, and `make package` wraps the same layout in a Debian package.
#   P/bin/wrenchway
#   P/share/wrenchway/{config,levels,tables}   the game's own files, found relative to the binary
#   P/share/applications/org.wrenchway.game.desktop   (also the wrenchway:// link handler)
#   P/share/icons/hicolor/{256x256,scalable}/apps/org.wrenchway.game.{png,svg}
#   P/share/metainfo/org.wrenchway.game.metainfo.xml
include(GNUInstallDirs)

set(WW_HOMEPAGE_URL "https://wrenchway.example/" CACHE STRING "Home page named in the AppStream metadata")
set(WW_SCREENSHOTS_URL "https://wrenchway.example/screenshots" CACHE STRING
    "Where the README's screenshots are published; the AppStream metadata points there")

# The icon is drawn by our own code at build time.
add_executable(wrenchway_icon ${CMAKE_SOURCE_DIR}/tools/make_icon.cpp)
target_link_libraries(wrenchway_icon PRIVATE content)
set(WW_ICON_DIR ${CMAKE_BINARY_DIR}/icons)
add_custom_command(OUTPUT ${WW_ICON_DIR}/org.wrenchway.game.png ${WW_ICON_DIR}/org.wrenchway.game.svg
                   COMMAND wrenchway_icon ${WW_ICON_DIR} DEPENDS wrenchway_icon
                   COMMENT "Drawing the game's icon")
add_custom_target(icons ALL DEPENDS ${WW_ICON_DIR}/org.wrenchway.game.png)

# The metadata lists the README's screenshots with their captions, so the README stays their one source.
file(READ ${CMAKE_SOURCE_DIR}/README.md ww_readme)
string(REGEX MATCHALL "!\\[[^]]*\\]\\(docs/screenshots/[^)]*\\)" ww_shots "${ww_readme}")
set(WW_METAINFO_SCREENSHOTS "")
set(ww_type " type=\"default\"")
foreach(shot ${ww_shots})
  string(REGEX REPLACE "!\\[([^]]*)\\]\\(docs/screenshots/([^)]*)\\)" "\\1" caption "${shot}")
  string(REGEX REPLACE "!\\[([^]]*)\\]\\(docs/screenshots/([^)]*)\\)" "\\2" file "${shot}")
  string(REPLACE "&" "&amp;" caption "${caption}")
  string(APPEND WW_METAINFO_SCREENSHOTS
         "    <screenshot${ww_type}>\n      <caption>${caption}</caption>\n"
         "      <image>${WW_SCREENSHOTS_URL}/${file}</image>\n    </screenshot>\n")
  set(ww_type "")
endforeach()
configure_file(${CMAKE_SOURCE_DIR}/packaging/org.wrenchway.game.metainfo.xml.in
               ${CMAKE_BINARY_DIR}/org.wrenchway.game.metainfo.xml @ONLY)

install(TARGETS wrenchway RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_SOURCE_DIR}/config/wrenchway.toml DESTINATION ${CMAKE_INSTALL_DATADIR}/wrenchway/config)
# Designer data: every content/<folder>/*.json goes to share/wrenchway/<folder>/ (app/game_data.cpp
# points each loader there).
file(GLOB ww_data RELATIVE ${CMAKE_SOURCE_DIR}/content CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/content/*/*.json)
foreach(f ${ww_data})
  get_filename_component(folder ${f} DIRECTORY)
  install(FILES ${CMAKE_SOURCE_DIR}/content/${f} DESTINATION ${CMAKE_INSTALL_DATADIR}/wrenchway/${folder})
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/packaging/org.wrenchway.game.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${WW_ICON_DIR}/org.wrenchway.game.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps)
install(FILES ${WW_ICON_DIR}/org.wrenchway.game.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${CMAKE_BINARY_DIR}/org.wrenchway.game.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The Debian package. Library dependencies come from the binary itself (dpkg-shlibdeps); what it
# opens at run time rather than links is named here. The desktop database and icon cache pick up
# the entry and the link handler through their own package triggers.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME wrenchway)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Wrenchway developers")
set(CPACK_PACKAGE_CONTACT "The Wrenchway developers <games@wrenchway.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "car workshop driving game")
set(CPACK_PACKAGE_DESCRIPTION
    "Drive each customer's car through the workshop yard to the service bays (paint, wash, lift, oil, engine), wait while each job runs and deliver the car. Earn stars and cash, and buy new cars and paint in the garage.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libgl1, libgl1-mesa-dri, libcurl4 (>= 7.85.0), fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${WW_HOMEPAGE_URL})
include(CPack)
