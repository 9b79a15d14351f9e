# Writes a file's bytes into a C++ source: cmake -DINPUT=... -DTEMPLATE=... -DOUTPUT=... -P
# EmbedFile.cmake, where TEMPLATE holds @BYTES@.
file(READ ${INPUT} hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," BYTES "${hex}")
configure_file(${TEMPLATE} ${OUTPUT} @ONLY)
