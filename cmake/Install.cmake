# The data the program ships, beside the program in the build folder and in
# the installation; the desktop entry, the bus activation file, the USB access
# rule; and the Debian package.

# ---- data: resources/<folder> is the program's <Name> folder ------------------
set(kestra_data_folders "masks=Masks" "help=Help")
# A data folder that appears in resources/ later makes CMake configure again.
file(GLOB kestra_resource_entries LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/resources/*)
set(kestra_data_stamps "")
foreach(pair IN LISTS kestra_data_folders)
  string(REPLACE "=" ";" pair "${pair}")
  list(GET pair 0 from_name)
  list(GET pair 1 to_name)
  set(from ${CMAKE_SOURCE_DIR}/resources/${from_name})
  if(NOT IS_DIRECTORY ${from})
    continue()
  endif()
  file(GLOB_RECURSE from_files CONFIGURE_DEPENDS ${from}/*)
  # A copy, not a link: the program may write into its data folders (a stored
  # standard mask), and that must not change the sources.
  set(stamp ${CMAKE_BINARY_DIR}/CMakeFiles/kestra_data_${from_name}.stamp)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${from} ${CMAKE_BINARY_DIR}/${to_name}
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${from_files}
    COMMENT "Copying resources/${from_name} beside the program as ${to_name}")
  list(APPEND kestra_data_stamps ${stamp})
  install(DIRECTORY ${from}/ DESTINATION ${KESTRA_INSTALL_DATADIR}/${to_name})
endforeach()
add_custom_target(kestra_data ALL DEPENDS ${kestra_data_stamps})
add_dependencies(kestra4 kestra_data)

# ---- desktop entry, icon, bus activation, USB access ---------------------------
set(kestra_app_id org.carrow.Kestra4)
# The desktop entry and the system-wide activation file (where the
# registration switch of an installed program writes it) name the program by
# its installed path, known only when the prefix is (cmake --install --prefix).
install(CODE "set(KESTRA_SOURCE_DIR \"${CMAKE_SOURCE_DIR}\")
              set(KESTRA_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
              set(KESTRA_DATAROOTDIR \"${CMAKE_INSTALL_DATADIR}\")
              set(KESTRA_WORK_DIR \"${CMAKE_BINARY_DIR}/CMakeFiles\")")
install(SCRIPT ${CMAKE_SOURCE_DIR}/cmake/InstallGenerated.cmake)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/${kestra_app_id}.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/70-kestra4.rules DESTINATION lib/udev/rules.d)

# ---- manual page, copyright, changelog ---------------------------------------------
# Compressed as Debian wants them: at the highest level, without the name and
# time of the file, so that two builds of one source give the same bytes.
find_program(KESTRA_GZIP gzip REQUIRED)
set(kestra_doc_dir ${CMAKE_BINARY_DIR}/packaging)
configure_file(${CMAKE_SOURCE_DIR}/packaging/kestra4.1.in ${kestra_doc_dir}/kestra4.1 @ONLY)
add_custom_command(OUTPUT ${kestra_doc_dir}/kestra4.1.gz
  COMMAND ${KESTRA_GZIP} -9n -c ${kestra_doc_dir}/kestra4.1 > ${kestra_doc_dir}/kestra4.1.gz
  DEPENDS ${kestra_doc_dir}/kestra4.1
  COMMENT "Compressing the manual page")
# The package is built here, from the project's own sources, with the
# project's version: a native package in Debian's terms, whose changelog is
# changelog.gz. Its latest entry must be for this version of the project.
set(kestra_changelog ${CMAKE_SOURCE_DIR}/packaging/debian/changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${kestra_changelog})
file(STRINGS ${kestra_changelog} kestra_changelog_head LIMIT_COUNT 1)
if(NOT kestra_changelog_head MATCHES "^kestra4 \\(([^)]+)\\) ")
  message(FATAL_ERROR "packaging/debian/changelog: the first line names no version: ${kestra_changelog_head}")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "packaging/debian/changelog: the latest entry is for ${CMAKE_MATCH_1}, the project is at "
                      "${PROJECT_VERSION}: add an entry for ${PROJECT_VERSION}")
endif()
add_custom_command(OUTPUT ${kestra_doc_dir}/changelog.gz
  COMMAND ${KESTRA_GZIP} -9n -c ${kestra_changelog} > ${kestra_doc_dir}/changelog.gz
  DEPENDS ${kestra_changelog}
  COMMENT "Compressing the changelog")
add_custom_target(kestra_docs ALL DEPENDS ${kestra_doc_dir}/kestra4.1.gz ${kestra_doc_dir}/changelog.gz)
add_dependencies(kestra4 kestra_docs)
install(FILES ${kestra_doc_dir}/kestra4.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/debian/copyright ${kestra_doc_dir}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# ---- Debian package (make package) -------------------------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kestra4)
set(CPACK_PACKAGE_VENDOR "Carrow SW")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop software of a PC sampling oscilloscope")
# Lines of the package description end where written (Debian asks for lines
# shorter than 80 columns).
set(CPACK_PACKAGE_DESCRIPTION "Kestra IV is the whole user interface of a PC sampling oscilloscope
connected over USB or LAN: acquisition, measurements, eye diagrams, mask
tests, jitter and TDR, with remote control over the D-Bus session bus.
Without hardware it runs on a simulated demo instrument.")
set(CPACK_PACKAGE_CONTACT "Kestra IV maintainers <kestra4@example.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the program links, as dpkg-shlibdeps finds them; the window
# system plugins are loaded at run time, not linked, so they are named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-liberation, dbus-user-session | dbus-x11")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${CMAKE_SOURCE_DIR}/packaging/debian/postinst ${CMAKE_SOURCE_DIR}/packaging/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
