# Turns binary files into one C++ source of byte arrays.
# cmake -DOUTPUT=<file.cpp> -DNAMESPACE=<ns> -DINPUTS="name=path;name=path" -P embed_files.cmake
# Each input becomes `const std::uint8_t <name>[]` and `<name>_size`.
set(content "// Generated from the files under assets/; do not edit.\n#include <cstddef>\n#include <cstdint>\n\nnamespace ${NAMESPACE} {\n")
foreach(pair IN LISTS INPUTS)
  string(REPLACE "=" ";" parts "${pair}")
  list(GET parts 0 name)
  list(GET parts 1 path)
  file(READ "${path}" hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  # Sixty-four bytes a line keeps the file readable for diff tools.
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){64})" "\\1\n" bytes "${bytes}")
  string(APPEND content "\nextern const std::uint8_t ${name}[];\nextern const std::size_t ${name}_size;\nconst std::uint8_t ${name}[] = {\n${bytes}\n};\nconst std::size_t ${name}_size = ${size};\n")
endforeach()
string(APPEND content "\n}  // namespace ${NAMESPACE}\n")
file(WRITE "${OUTPUT}.tmp" "${content}")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
