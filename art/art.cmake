# Renders the device's artwork (art/art.manifest) with librsvg's
# rsvg-convert into bin/art: the packs and the keyboard's faces read it.
# Included by every folder that needs it; the target is made once.
set(TREK_ART_SOURCE ${PROJECT_SOURCE_DIR}/art)
set(TREK_ART_DIR ${CMAKE_BINARY_DIR}/bin/art)
find_program(TREK_RSVG_CONVERT rsvg-convert REQUIRED)
find_program(TREK_PERL perl REQUIRED)
if(NOT TARGET trek_art)
  file(GLOB _trek_art_icons CONFIGURE_DEPENDS ${TREK_ART_SOURCE}/tango/*.svg
       ${TREK_ART_SOURCE}/osm/*.svg)
  add_custom_command(
    OUTPUT ${TREK_ART_DIR}/index.tsv
    COMMAND ${TREK_PERL} ${TREK_ART_SOURCE}/render.pl ${TREK_ART_SOURCE}/art.manifest
            ${PROJECT_SOURCE_DIR}/tools/imagepack/app.manifest ${TREK_ART_DIR} ${TREK_RSVG_CONVERT}
    DEPENDS ${TREK_ART_SOURCE}/render.pl ${TREK_ART_SOURCE}/art.manifest
            ${PROJECT_SOURCE_DIR}/tools/imagepack/app.manifest ${_trek_art_icons}
    COMMENT "Rendering the device's artwork")
  add_custom_target(trek_art DEPENDS ${TREK_ART_DIR}/index.tsv)
endif()
