# Builds the installer with makensis; run by the windows_installer target as
#   cmake -DMAKENSIS=... -DSCRIPT=installer.nsi -DPROGRAM=Wendra.exe -DVERSION_HEADER=wendra_version.h
#         -DOUTFILE=Wendra-Setup-<version>.exe -DWEBVIEW2_LOADER=<path> -P make_installer.cmake
# The web-view loader goes in only when the build has one: it is looked for when the installer is
# made, not when the build is configured, since another step of the build may put it there.
set(defines -DPROGRAM=${PROGRAM} -DVERSION_HEADER=${VERSION_HEADER} -DOUTFILE=${OUTFILE})
if(WEBVIEW2_LOADER AND EXISTS "${WEBVIEW2_LOADER}")
  list(APPEND defines -DWEBVIEW2_LOADER=${WEBVIEW2_LOADER})
  message(STATUS "Installer: with ${WEBVIEW2_LOADER}")
endif()
execute_process(COMMAND ${MAKENSIS} -V2 -INPUTCHARSET UTF8 ${defines} ${SCRIPT} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(REMOVE ${OUTFILE})
  message(FATAL_ERROR "makensis failed (${result})")
endif()
