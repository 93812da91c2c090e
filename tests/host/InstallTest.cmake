# Installs the build into a fresh prefix and runs the installed host from there (cmake -P):
#   BUILD   the build folder
#   WORK    the test's own folder, emptied first; the prefix is WORK/prefix
#   SCRIPT  a host script to run with the installed host
#   CHECK   tools/check-installed.sh, which checks the desktop files installed with it
foreach(Required BUILD WORK SCRIPT CHECK)
  if(NOT DEFINED ${Required})
    message(FATAL_ERROR "InstallTest.cmake needs -D${Required}=...")
  endif()
endforeach()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/config")
set(Prefix "${WORK}/prefix")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${Prefix}"
  RESULT_VARIABLE Status OUTPUT_QUIET)
if(NOT Status EQUAL 0)
  message(FATAL_ERROR "Installing into ${Prefix} failed: ${Status}")
endif()

# The installed host must find its libraries and its package in the prefix alone.
function(run_installed)
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY --unset=QT_QPA_PLATFORM
            --unset=LD_LIBRARY_PATH "XDG_CONFIG_HOME=${WORK}/config" "${Prefix}/bin/tolvane-host" ${ARGN}
    WORKING_DIRECTORY "${WORK}"
    INPUT_FILE /dev/null
    RESULT_VARIABLE Status
    OUTPUT_VARIABLE Output
    ERROR_VARIABLE Errors
    TIMEOUT 120)
  message("${Output}${Errors}")
  if(NOT Status EQUAL 0)
    message(FATAL_ERROR "The installed host ${ARGN} ended with status ${Status}")
  endif()
  set(Output "${Output}" PARENT_SCOPE)
endfunction()

run_installed(--list-packages)
if(NOT Output MATCHES "^${Prefix}/lib/tolvane/libtolvane.so: Tolvane Property Editor, version 1.0.0.0")
  message(FATAL_ERROR "The installed host did not load the installed package by default")
endif()
execute_process(COMMAND ldd "${Prefix}/bin/tolvane-host" OUTPUT_VARIABLE Libraries)
if(NOT Libraries MATCHES "libvcl30.so => ${Prefix}/(bin/../)?lib/tolvane/libvcl30.so")
  message(FATAL_ERROR "The installed host does not take vcl30 from the prefix:\n${Libraries}")
endif()
run_installed(--script "${SCRIPT}")

# Installed as a desktop program: entry, icons, manual page, AppStream metadata, copyright.
execute_process(COMMAND "${CHECK}" "${Prefix}" RESULT_VARIABLE Status)
if(NOT Status EQUAL 0)
  message(FATAL_ERROR "The desktop files installed into ${Prefix} failed their checks")
endif()
