# The fonts the themes name, the brand kit's document fonts (those Debian lacks are fetched by scripts/setup
# from the npm registry), the icon font, and the emoji and symbol fonts (reactions, and the marks drawn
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
  /usr/local/share/talvik/fonts/Inter_400Regular.ttf
  /usr/local/share/talvik/fonts/Inter_700Bold.ttf
  /usr/local/share/talvik/fonts/Montserrat_400Regular.ttf
  /usr/local/share/talvik/fonts/Montserrat_700Bold.ttf
  /usr/local/share/talvik/fonts/Lora_400Regular.ttf
  /usr/local/share/talvik/fonts/Lora_700Bold.ttf
  /usr/local/share/talvik/fonts/Merriweather_400Regular.ttf
  /usr/local/share/talvik/fonts/Merriweather_700Bold.ttf
  /usr/local/share/talvik/fonts/PlayfairDisplay_400Regular.ttf
  /usr/local/share/talvik/fonts/PlayfairDisplay_700Bold.ttf
  /usr/local/share/talvik/fonts/inter-OFL.txt
  /usr/local/share/talvik/fonts/montserrat-OFL.txt
  /usr/local/share/talvik/fonts/lora-OFL.txt
  /usr/local/share/talvik/fonts/merriweather-OFL.txt
  /usr/local/share/talvik/fonts/playfair-display-OFL.txt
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
