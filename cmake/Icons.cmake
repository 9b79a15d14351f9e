# Pelko's icon: one drawing (app/res/pelko.svg), rendered at build time with Debian's tools into
# the PNGs of the desktops' hicolor theme and the Windows icon (alpha at every size, the 256
# image PNG-compressed, as Explorer and the taskbar want it).
find_program(RSVG_CONVERT rsvg-convert)
find_program(ICOTOOL icotool)
if(NOT RSVG_CONVERT OR NOT ICOTOOL)
  message(FATAL_ERROR "The icon is rendered with rsvg-convert (Debian package librsvg2-bin) and "
                      "icotool (icoutils); scripts/deps.sh installs both.")
endif()

set(PELKO_ICON_SVG ${CMAKE_SOURCE_DIR}/app/res/pelko.svg)
set(PELKO_ICON_DIR ${CMAKE_BINARY_DIR}/icons)
# The hicolor theme's sizes, and the .ico's (256 is added to it as PNG).
set(PELKO_HICOLOR_SIZES 16 22 24 32 48 64 128 256)
set(PELKO_ICO_SIZES 16 20 24 32 40 48 64)
set(PELKO_ICON_FILE ${PELKO_ICON_DIR}/pelko.ico)

set(sizes ${PELKO_HICOLOR_SIZES} ${PELKO_ICO_SIZES})
list(REMOVE_DUPLICATES sizes)
set(pngs)
foreach(size ${sizes})
  set(png ${PELKO_ICON_DIR}/${size}.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PELKO_ICON_DIR}
    COMMAND ${RSVG_CONVERT} --width ${size} --height ${size} --output ${png} ${PELKO_ICON_SVG}
    DEPENDS ${PELKO_ICON_SVG} VERBATIM)
  list(APPEND pngs ${png})
endforeach()
set(ico_inputs)
foreach(size ${PELKO_ICO_SIZES})
  list(APPEND ico_inputs ${PELKO_ICON_DIR}/${size}.png)
endforeach()
add_custom_command(OUTPUT ${PELKO_ICON_FILE}
  COMMAND ${ICOTOOL} --create --output ${PELKO_ICON_FILE} ${ico_inputs}
          --raw=${PELKO_ICON_DIR}/256.png
  DEPENDS ${pngs} VERBATIM)
add_custom_target(pelko_icons ALL DEPENDS ${PELKO_ICON_FILE} ${pngs})
