# Run by `cmake --install`: writes tessorin.desktop with the installed program's absolute
# path in Exec, so the menu entry starts the program whether or not <prefix>/bin is on the
# PATH. Expects TESSORIN_DESKTOP_TEMPLATE, TESSORIN_DESKTOP_WORK, TESSORIN_BINDIR and
# TESSORIN_APPLICATIONS_DIR (the latter two relative to the prefix or absolute).

cmake_path(ABSOLUTE_PATH TESSORIN_BINDIR BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}" NORMALIZE
           OUTPUT_VARIABLE bindir)
cmake_path(ABSOLUTE_PATH TESSORIN_APPLICATIONS_DIR BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}"
           NORMALIZE OUTPUT_VARIABLE applications)
string(REGEX REPLACE "/$" "" bindir "${bindir}")
set(program "${bindir}/tessorin")

if(program MATCHES "[\n\r\t]")
  message(FATAL_ERROR "The install path ${program} cannot be written into a desktop entry.")
endif()
if(program MATCHES "^[A-Za-z0-9/._+,@-]+$")
  set(exec "${program}")
else()
  # A quoted argument: ", `, $ and \ get a backslash, and % (a field code) is doubled.
  # The whole value is then a desktop-entry string, in which each backslash is doubled.
  string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" quoted "${program}")
  string(REPLACE "%" "%%" quoted "${quoted}")
  string(REPLACE "\\" "\\\\" quoted "${quoted}")
  set(exec "\"${quoted}\"")
endif()

set(TESSORIN_DESKTOP_EXEC "${exec}")
configure_file("${TESSORIN_DESKTOP_TEMPLATE}" "${TESSORIN_DESKTOP_WORK}/tessorin.desktop" @ONLY)
file(INSTALL DESTINATION "${applications}" TYPE FILE FILES
     "${TESSORIN_DESKTOP_WORK}/tessorin.desktop")
