# The manual page renders without a single groff warning and names the
# project's version. Variables: GROFF, PAGE, VERSION.

execute_process(COMMAND "${GROFF}" -man -ww -z "${PAGE}"
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0 OR NOT out STREQUAL "")
  message(FATAL_ERROR "groff -man -ww -z ${PAGE} (exit ${rc}):\n${out}")
endif()

file(STRINGS "${PAGE}" title REGEX "^\\.TH ")
if(NOT title MATCHES "\"fax2gif ${VERSION}\"")
  message(FATAL_ERROR "the title line does not name fax2gif ${VERSION}: ${title}")
endif()
