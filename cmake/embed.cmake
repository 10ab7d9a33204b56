# Writes the bytes of INPUT to OUTPUT as the initialiser list of a char
# array, so that a source file of the tree becomes part of the compiler
# without a generated file in the tree:
#   cmake -DINPUT=file -DOUTPUT=file.inc -P embed.cmake
# A byte above 0x7F would not fit a char: the compiler refuses it.
file(READ "${INPUT}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REPLACE "0x0a," "0x0a,\n" bytes "${bytes}") # a line of the file a line here
file(WRITE "${OUTPUT}.tmp" "// The bytes of ${INPUT}, written by cmake/embed.cmake.\n${bytes}\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
