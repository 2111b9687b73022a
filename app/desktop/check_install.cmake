# Installs the build folder BUILD_DIR under PREFIX and checks that a desktop finds the program:
# the entry's Exec in bin/, its Icon in the hicolor theme, an entry desktop-file-validate takes,
# and the metadata that names the entry.
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                OUTPUT_QUIET RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${status}")
endif()

set(entry "${PREFIX}/share/applications/cz.tavomove.TavoMove.desktop")
if(NOT EXISTS "${entry}")
  message(FATAL_ERROR "no menu entry at ${entry}")
endif()
file(STRINGS "${entry}" exec REGEX "^Exec=")
file(STRINGS "${entry}" icon REGEX "^Icon=")
string(REGEX REPLACE "^Exec=([^ ]*).*" "\\1" exec "${exec}")
string(REGEX REPLACE "^Icon=" "" icon "${icon}")

set(wanted "bin/${exec}" "share/icons/hicolor/scalable/apps/${icon}.svg"
    "share/metainfo/cz.tavomove.TavoMove.metainfo.xml")
foreach(size IN ITEMS 16 24 32 48 64 128 256)
  list(APPEND wanted "share/icons/hicolor/${size}x${size}/apps/${icon}.png")
endforeach()
foreach(path IN LISTS wanted)
  if(NOT EXISTS "${PREFIX}/${path}")
    message(FATAL_ERROR "not installed: ${path}")
  endif()
endforeach()

find_program(validate desktop-file-validate)
if(validate)
  execute_process(COMMAND "${validate}" --no-hints "${entry}" RESULT_VARIABLE status
                  OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "desktop-file-validate: ${out}")
  endif()
endif()
