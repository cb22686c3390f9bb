# What `cmake --install` puts under the prefix, and the Debian package CPack makes of it.
# Included from the top-level CMakeLists.txt after every program target exists, so that the
# command-line program is installed whenever the tree builds it.
include(GNUInstallDirs)

# The one application id: desktop file, icon name, AppStream component.
set(KT_APP_ID io.github.kt_sensor_tool.KtSensorTool)
set(KT_HOMEPAGE https://github.com/kt-sensor-tool/kt-sensor-tool)
set(KT_SCREENSHOT_URL https://raw.githubusercontent.com/kt-sensor-tool/kt-sensor-tool/main/docs/screenshot.png)

set(kt_packaging_dir ${CMAKE_CURRENT_LIST_DIR})
set(kt_staging_dir ${CMAKE_BINARY_DIR}/packaging)

# The Debian changelog is where a release is written down: its newest entry gives the release
# date and the maintainer, and must name the version the project declares.
file(STRINGS ${kt_packaging_dir}/debian/changelog kt_changelog_lines)
list(GET kt_changelog_lines 0 kt_changelog_head)
if(NOT kt_changelog_head MATCHES "^kt-sensor-tool \\(([^)]+)\\)")
    message(FATAL_ERROR "packaging/debian/changelog: first line is not a kt-sensor-tool entry")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
    message(FATAL_ERROR "packaging/debian/changelog: newest entry is ${CMAKE_MATCH_1}, "
                        "the project is ${PROJECT_VERSION}; add an entry for the new version")
endif()
list(FILTER kt_changelog_lines INCLUDE REGEX "^ -- ")
list(GET kt_changelog_lines 0 kt_changelog_trailer)
if(NOT kt_changelog_trailer MATCHES "^ -- (.+>)  [A-Z][a-z][a-z], ([0-9]+) ([A-Z][a-z][a-z]) ([0-9]+) ")
    message(FATAL_ERROR "packaging/debian/changelog: cannot read the newest entry's trailer line")
endif()
set(KT_PACKAGE_MAINTAINER "${CMAKE_MATCH_1}")
set(kt_months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND kt_months "${CMAKE_MATCH_3}" kt_month)
math(EXPR kt_month "${kt_month} + 1")
string(LENGTH "${CMAKE_MATCH_2}" kt_day_digits)
set(kt_day "${CMAKE_MATCH_2}")
if(kt_day_digits EQUAL 1)
    set(kt_day "0${kt_day}")
endif()
if(kt_month LESS 10)
    set(kt_month "0${kt_month}")
endif()
set(KT_RELEASE_DATE "${CMAKE_MATCH_4}-${kt_month}-${kt_day}")

# The programs.
install(TARGETS kt-sensor-tool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
set(kt_programs kt-sensor-tool)
if(TARGET kt-sensor)
    install(TARGETS kt-sensor RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    list(APPEND kt_programs kt-sensor)
endif()

# Files that carry the version, the release date or the addresses are filled in here.
set(KT_METAINFO_BINARIES "")
foreach(program IN LISTS kt_programs)
    string(APPEND KT_METAINFO_BINARIES "    <binary>${program}</binary>\n")
endforeach()
configure_file(${kt_packaging_dir}/${KT_APP_ID}.metainfo.xml.in
               ${kt_staging_dir}/${KT_APP_ID}.metainfo.xml @ONLY)
configure_file(${kt_packaging_dir}/debian/copyright.in ${kt_staging_dir}/copyright @ONLY)

# Manual pages and the changelog are installed compressed, without a time stamp in the gzip
# header, so that two builds of one release give the same package.
set(kt_compressed)
function(kt_gzip source output)
    add_custom_command(OUTPUT ${output}
        COMMAND gzip -9n -c ${source} > ${output}
        DEPENDS ${source}
        VERBATIM)
    set(kt_compressed ${kt_compressed} ${output} PARENT_SCOPE)
endfunction()

foreach(program IN LISTS kt_programs)
    configure_file(${kt_packaging_dir}/man/${program}.1.in ${kt_staging_dir}/man/${program}.1 @ONLY)
    kt_gzip(${kt_staging_dir}/man/${program}.1 ${kt_staging_dir}/man/${program}.1.gz)
    install(FILES ${kt_staging_dir}/man/${program}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

# The package is built by the project itself, not from a separate Debian source: a native
# package in Debian's terms, whose changelog is called changelog.gz.
kt_gzip(${kt_packaging_dir}/debian/changelog ${kt_staging_dir}/changelog.gz)

# The bitmap icons are drawn from the SVG at build time, so there is one picture to edit.
set(kt_icon_svg ${kt_packaging_dir}/${KT_APP_ID}.svg)
set(kt_icon_sizes 32 64 128)
set(kt_icon_pngs)
find_program(KT_RSVG_CONVERT rsvg-convert)
if(KT_RSVG_CONVERT)
    foreach(size IN LISTS kt_icon_sizes)
        set(png ${kt_staging_dir}/icons/${size}x${size}/${KT_APP_ID}.png)
        add_custom_command(OUTPUT ${png}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${kt_staging_dir}/icons/${size}x${size}
            COMMAND ${KT_RSVG_CONVERT} --width ${size} --height ${size} --output ${png} ${kt_icon_svg}
            DEPENDS ${kt_icon_svg}
            VERBATIM)
        list(APPEND kt_icon_pngs ${png})
        install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
    endforeach()
else()
    message(WARNING "rsvg-convert not found (Debian package librsvg2-bin): "
                    "only the SVG icon is installed")
endif()
add_custom_target(kt_install_files ALL DEPENDS ${kt_compressed} ${kt_icon_pngs})

# The field logger as a service, one instance per /etc/kt-sensor/NAME.toml, and an example to start
# such a file from. Units belong under /usr/lib, whatever the library directory of the platform.
if(TARGET kt-sensor)
    install(FILES ${kt_packaging_dir}/kt-sensor-log@.service DESTINATION lib/systemd/system)
    install(FILES ${kt_packaging_dir}/kt-sensor-log.example.toml DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
    # Where a site puts its NAME.toml, made by the package so that the documented cp works. Root's,
    # readable by all: the service's user of its own reads the files in it. Absolute, as the unit
    # and logrotate look there whatever the prefix.
    install(DIRECTORY DESTINATION /etc/kt-sensor)
    install(FILES ${kt_packaging_dir}/kt-sensor.logrotate DESTINATION /etc/logrotate.d RENAME kt-sensor)
endif()

# udev rules an operator may enable (every line is commented out): an example, since a file under
# /usr/lib/udev/rules.d would be replaced by the next upgrade, edits and all.
install(FILES ${kt_packaging_dir}/61-kt-sensor.rules DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

install(FILES ${kt_icon_svg} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${kt_packaging_dir}/${KT_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${kt_staging_dir}/${KT_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
              ${kt_staging_dir}/copyright ${kt_staging_dir}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The user's documents, beside README.md as in the source tree, so that its links lead to them.
# The contributors' (architecture, bench, fuzzing, translations) stay in the source tree.
install(FILES ${PROJECT_SOURCE_DIR}/docs/user-guide.md ${PROJECT_SOURCE_DIR}/docs/field-logger.md
              ${PROJECT_SOURCE_DIR}/docs/field-outputs.md ${PROJECT_SOURCE_DIR}/docs/screenshot.png
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)

# The Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kt-sensor-tool)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT "${KT_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_HOMEPAGE_URL ${KT_HOMEPAGE})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "set up and test KT7416R and KT9531R soil sensors")
set(CPACK_PACKAGE_DESCRIPTION
    "A desktop tool for the KT7416R and KT9531R soil moisture and temperature
sensors on an RS-485 serial line, speaking Modbus RTU. From one window an
operator picks a port and baud rate, polls moisture and temperature once or
cyclically, reads and writes the sensor's parameter registers, reads and
changes its bus address, and runs a two-point PT100 calibration. Every
request and answer is shown as hex text.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window's Chinese texts need a CJK font, which no library dependency brings: the Song face the
# layout was drawn for, with Noto CJK behind it; and Qt's own buttons and dialogs need Qt's
# translations to speak Chinese.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-arphic-uming, fonts-noto-cjk, qt6-translations-l10n")
set(CPACK_STRIP_FILES ON)
# A file under /etc is the administrator's to edit: an upgrade asks before replacing it.
if(TARGET kt-sensor)
    set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${kt_packaging_dir}/debian/conffiles)
    set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
endif()
# A plain strip leaves the compiler's version notes behind; Debian's own tooling drops them too.
foreach(program IN LISTS kt_programs)
    install(CODE "
        if(CMAKE_INSTALL_DO_STRIP)
            execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                                    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}\"
                            COMMAND_ERROR_IS_FATAL ANY)
        endif()")
endforeach()
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
