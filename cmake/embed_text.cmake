# Writes OUTPUT, a C++ source defining one null-terminated char array per input file:
#   cmake -DOUTPUT=out.cpp -DNAMES="a;b" -DFILES="a.html;b.js" -P embed_text.cmake
# The page's sources stay ordinary files in the tree; the binary carries their bytes.
set(text "// Made by cmake/embed_text.cmake when the tool is built; the sources are in review/.\n")
list(LENGTH NAMES count)
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  list(GET NAMES ${i} name)
  list(GET FILES ${i} path)
  file(READ "${path}" hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){32})" "\\1\n" bytes "${bytes}")
  string(APPEND text "extern const char ${name}[];\nconst char ${name}[] = {\n${bytes}0x00};\n")
endforeach()
file(WRITE "${OUTPUT}.new" "${text}")
file(RENAME "${OUTPUT}.new" "${OUTPUT}")
