# Writes INPUT's bytes as a constexpr array NAME in namespace korvane::generated.
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" len)
math(EXPR count "${len} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){24})" "\\1\n  " bytes "${bytes}")
file(WRITE ${OUTPUT} "// Generated from ${INPUT}; do not edit.\n#pragma once\n#include <array>\n#include <cstdint>\n#include <span>\n"
  "namespace korvane::generated {\ninline constexpr std::array<std::uint8_t, ${count}> ${NAME}_data = {\n  ${bytes}\n};\n"
  "inline constexpr std::span<const std::uint8_t> ${NAME}{${NAME}_data};\n}\n")
