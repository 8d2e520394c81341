# Run at install time: installs the desktop entry and the bus activation file
# with the program's installed path, which is known only once the prefix is.
# Set by the caller: KESTRA_SOURCE_DIR, KESTRA_BINDIR, KESTRA_DATAROOTDIR, KESTRA_WORK_DIR.
# The files are made in a folder of this install run alone, so that two
# installs of one build folder at once (a prefix and a package) never mix.
set(program "${CMAKE_INSTALL_PREFIX}/${KESTRA_BINDIR}/kestra4")

# The bus splits its Exec line the way a shell does.
set(KESTRA_ACTIVATION_EXEC "${program}")
if(program MATCHES "[ \"'\\\\]")
  string(REPLACE "\\" "\\\\" quoted "${program}")
  string(REPLACE "\"" "\\\"" quoted "${quoted}")
  set(KESTRA_ACTIVATION_EXEC "\"${quoted}\"")
endif()

# A desktop entry quotes a path with reserved characters and escapes
# backslash, double quote, back quote and dollar inside the quotes; a percent
# sign is doubled.
set(KESTRA_DESKTOP_EXEC "${program}")
if(program MATCHES "[ \t\"'\\\\><~|&;$*?#()`%]")
  string(REPLACE "\\" "\\\\" quoted "${program}")
  foreach(c "\"" "`" "$")
    string(REPLACE "${c}" "\\${c}" quoted "${quoted}")
  endforeach()
  string(REPLACE "%" "%%" quoted "${quoted}")
  set(KESTRA_DESKTOP_EXEC "\"${quoted}\"")
endif()

string(RANDOM LENGTH 12 run)
set(work "${KESTRA_WORK_DIR}/kestra-install-${run}")
configure_file(${KESTRA_SOURCE_DIR}/packaging/org.carrow.Kestra4.service.in ${work}/org.carrow.Kestra4.service @ONLY)
configure_file(${KESTRA_SOURCE_DIR}/packaging/org.carrow.Kestra4.desktop.in ${work}/org.carrow.Kestra4.desktop @ONLY)
file(INSTALL ${work}/org.carrow.Kestra4.service
     DESTINATION "${CMAKE_INSTALL_PREFIX}/${KESTRA_DATAROOTDIR}/dbus-1/services")
file(INSTALL ${work}/org.carrow.Kestra4.desktop
     DESTINATION "${CMAKE_INSTALL_PREFIX}/${KESTRA_DATAROOTDIR}/applications")
file(REMOVE_RECURSE ${work})
