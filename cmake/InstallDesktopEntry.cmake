# Run by `cmake --install`: writes the desktop entry with the installed binary's path (the
# prefix is known only now) and installs it into share/applications.
#   In: marlune_desktop_template, marlune_desktop_output, MARLUNE_DISPLAY_NAME, MARLUNE_APP_ID.

# The Exec key holds a command line: a path with reserved characters goes in double quotes with
# ", `, $ and \ escaped; then the value is escaped as a desktop-entry string (\ and %).
set(marlune_exec "${CMAKE_INSTALL_PREFIX}/bin/MarluneMac")
if(marlune_exec MATCHES "[ \t\n\"'\\\\><~|&;$*?#()`]")
  string(REPLACE "\\" "\\\\" marlune_exec "${marlune_exec}")
  string(REPLACE "\"" "\\\"" marlune_exec "${marlune_exec}")
  string(REPLACE "`" "\\`" marlune_exec "${marlune_exec}")
  string(REPLACE "$" "\\$" marlune_exec "${marlune_exec}")
  set(marlune_exec "\"${marlune_exec}\"")
endif()
string(REPLACE "\\" "\\\\" marlune_exec "${marlune_exec}")
string(REPLACE "%" "%%" marlune_exec "${marlune_exec}")
string(REPLACE "\n" "\\n" marlune_exec "${marlune_exec}")

configure_file("${marlune_desktop_template}" "${marlune_desktop_output}" @ONLY)
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/share/applications" TYPE FILE FILES "${marlune_desktop_output}")
