# Run at install time: writes the desktop entry and the bus activation file
# with the program's installed path, which is known only once the prefix is.
# Set by the caller: KESTRA_SOURCE_DIR, KESTRA_GENERATED, KESTRA_BINDIR.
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

configure_file(${KESTRA_SOURCE_DIR}/packaging/org.carrow.Kestra4.service.in
               ${KESTRA_GENERATED}/org.carrow.Kestra4.service @ONLY)
configure_file(${KESTRA_SOURCE_DIR}/packaging/org.carrow.Kestra4.desktop.in
               ${KESTRA_GENERATED}/org.carrow.Kestra4.desktop @ONLY)
