# Where and how the Windows tests run under Wine: a private prefix under the
# build folder, HOME and the XDG folders redirected into it (a new prefix
# links its Desktop and Documents to $HOME), the menu builder disabled (or
# shortcuts a test makes would reach the host's menus), the run's own X
# server (never the host's display), and a fontconfig that sees no host
# font. One persistent wineserver serves the whole run: a cold one costs
# seconds for every process.
set(OSTREL_WINE_ROOT ${CMAKE_BINARY_DIR}/wine)
set(OSTREL_WINE_SERVER /usr/lib/wine/wineserver64)
file(MAKE_DIRECTORY ${OSTREL_WINE_ROOT}/home ${OSTREL_WINE_ROOT}/fontconfig-cache)
file(WRITE ${OSTREL_WINE_ROOT}/fonts.conf
  "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
  "<fontconfig>\n  <cachedir>${OSTREL_WINE_ROOT}/fontconfig-cache</cachedir>\n</fontconfig>\n")
# Wine's own dialogs (the file-open dialog) find no face at all in a prefix
# that sees no font, and never finish laying out: a test that shows one
# gives its programs this configuration, which adds DejaVu Sans and nothing
# of the families the program carries.
set(OSTREL_WINE_DIALOG_FONTS ${OSTREL_WINE_ROOT}/fonts-dialogs.conf)
file(WRITE ${OSTREL_WINE_DIALOG_FONTS}
  "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
  "<fontconfig>\n  <dir>/usr/share/fonts/truetype/dejavu</dir>\n"
  "  <cachedir>${OSTREL_WINE_ROOT}/fontconfig-cache</cachedir>\n</fontconfig>\n")
set(OSTREL_WINE_ENVIRONMENT
  "WINEPREFIX=${OSTREL_WINE_ROOT}/prefix"
  "WINELOADER=${CMAKE_CROSSCOMPILING_EMULATOR}"
  "WINESERVER=${OSTREL_WINE_SERVER}"
  "WINEDEBUG=-all"
  # One entry only: a ";" would split the ctest environment list (the
  # prefix's making, in wine-server.sh, also turns off Mono and Gecko).
  "WINEDLLOVERRIDES=winemenubuilder.exe=d"
  "HOME=${OSTREL_WINE_ROOT}/home"
  "XDG_DATA_HOME=${OSTREL_WINE_ROOT}/home/.local/share"
  "XDG_CONFIG_HOME=${OSTREL_WINE_ROOT}/home/.config"
  "XDG_CACHE_HOME=${OSTREL_WINE_ROOT}/home/.cache"
  "FONTCONFIG_FILE=${OSTREL_WINE_ROOT}/fonts.conf")

# The prefix is made once (about 25 s) and kept with the build folder; the
# server is started for the run and ended after its last test.
add_test(NAME wine_start COMMAND ${CMAKE_SOURCE_DIR}/cmake/windows/wine-server.sh start)
add_test(NAME wine_stop COMMAND ${CMAKE_SOURCE_DIR}/cmake/windows/wine-server.sh stop)
set_tests_properties(wine_start PROPERTIES FIXTURES_SETUP wine TIMEOUT 300)
set_tests_properties(wine_stop PROPERTIES FIXTURES_CLEANUP wine TIMEOUT 60)
set_tests_properties(wine_start wine_stop PROPERTIES
  ENVIRONMENT "${OSTREL_WINE_ENVIRONMENT}" ENVIRONMENT_MODIFICATION "DISPLAY=unset:;WAYLAND_DISPLAY=unset:"
  LABELS windows)
