# The fonts the themes name, the icon font, and the emoji and symbol fonts (reactions, and the marks drawn
# as characters, which a machine without such fonts shows as boxes), copied from their Debian packages into
# <build>/data/assets/fonts at build time, with the licence text the app ships for them. A font the machine lacks is skipped with a note,
# never an error: the app then falls back to the system's fonts.

set(TALVIK_FONT_FILES
  /usr/share/fonts/truetype/manrope/Manrope-Regular.ttf
  /usr/share/fonts/truetype/manrope/Manrope-Medium.ttf
  /usr/share/fonts/truetype/manrope/Manrope-SemiBold.ttf
  /usr/share/fonts/truetype/manrope/Manrope-Bold.ttf
  /usr/share/fonts/truetype/manrope/Manrope-ExtraBold.ttf
  /usr/share/fonts/truetype/noto/NotoSans-Regular.ttf
  /usr/share/fonts/truetype/noto/NotoSans-Bold.ttf
  /usr/share/fonts/truetype/noto/NotoSansAdlam-Regular.ttf
  /usr/share/fonts/truetype/noto/NotoSansAdlam-Bold.ttf
  /usr/share/fonts/truetype/noto/NotoColorEmoji.ttf
  /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
  /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
  /usr/share/fonts/truetype/quicksand/Quicksand-Regular.ttf
  /usr/share/fonts/truetype/quicksand/Quicksand-Medium.ttf
  /usr/share/fonts/truetype/quicksand/Quicksand-Bold.ttf
  /usr/share/fonts/opentype/inter/Inter-Regular.otf
  /usr/share/fonts/opentype/inter/Inter-Medium.otf
  /usr/share/fonts/opentype/inter/Inter-SemiBold.otf
  /usr/share/fonts/opentype/inter/Inter-Bold.otf
  /usr/share/fonts/truetype/open-sans/OpenSans-Regular.ttf
  /usr/share/fonts/truetype/open-sans/OpenSans-Semibold.ttf
  /usr/share/fonts/truetype/open-sans/OpenSans-Bold.ttf
  /usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf
  /usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Medium.ttf
  /usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Bold.ttf
  /usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf
  ${PROJECT_SOURCE_DIR}/assets/fonts/NotoSansAdlam-OFL.txt)

# Runs on every build of `target`; copies only what changed.
function(talvik_fonts target)
  set(dest ${CMAKE_BINARY_DIR}/data/assets/fonts)
  string(REPLACE ";" "|" files "${TALVIK_FONT_FILES}")
  add_custom_target(${target}_fonts
    COMMAND ${CMAKE_COMMAND} -DDEST=${dest} "-DFILES=${files}" -P ${PROJECT_SOURCE_DIR}/cmake/copy_fonts.cmake
    COMMENT "" VERBATIM)
  add_dependencies(${target} ${target}_fonts)
endfunction()
