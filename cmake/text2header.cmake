# Writes INPUT's text as a constexpr string NAME in namespace NAMESPACE, for scripts that
# are kept as files of their own and built into the program.
file(READ ${INPUT} text)
if(text MATCHES "\\)KORVANE_TEXT\"")
  message(FATAL_ERROR "${INPUT} holds the closing delimiter of the raw string")
endif()
file(WRITE ${OUTPUT} "// Generated from ${INPUT}; do not edit.\n#pragma once\n\nnamespace ${NAMESPACE} {\n\n"
  "inline constexpr const char* ${NAME} = R\"KORVANE_TEXT(${text})KORVANE_TEXT\";\n\n}  // namespace ${NAMESPACE}\n")
