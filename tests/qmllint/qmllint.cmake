# Runs qmllint on FILES with IMPORT_DIR as import path and fails on any
# warning or on a file it cannot read or parse.
execute_process(
  COMMAND ${QMLLINT} -I ${IMPORT_DIR} ${FILES}
  RESULT_VARIABLE status
  OUTPUT_VARIABLE out
  ERROR_VARIABLE out)
string(REPLACE "\n" ";" out_lines "${out}")
set(failed 0)
foreach(line IN LISTS out_lines)
  # A warning, or a file it cannot read or parse: "<file>:<line>:<column>: <message>".
  if(line MATCHES "^Warning: " OR
     (line MATCHES "^[^ \t].*\\.qml:[0-9]+:[0-9]+: " AND NOT line MATCHES "^Info: "))
    math(EXPR failed "${failed} + 1")
  endif()
endforeach()
message("${out}")
if(failed GREATER 0 OR status)
  message(FATAL_ERROR "qmllint: ${failed} warnings, exit status ${status}")
endif()
message("qmllint: clean")
