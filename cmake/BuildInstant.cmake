# Writes OUT: the build's instant as seconds since 1970 UTC. Run by the build whenever a source of the program
# changed; SOURCE_DATE_EPOCH, when set, fixes the instant for a reproducible build.
string(TIMESTAMP _now "%s" UTC)
set(_text "// Written by the build (cmake/BuildInstant.cmake).\n#include \"data/App.h\"\n\nnamespace App {\nconst qint64 BuildInstant = ${_now};\n}\n")
file(WRITE "${OUT}.tmp" "${_text}")
file(RENAME "${OUT}.tmp" "${OUT}")
