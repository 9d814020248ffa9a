# What the tests that drive the built program share (compiled once).
add_library(app_program_win32_support STATIC program_win32.cpp)
target_include_directories(app_program_win32_support PUBLIC ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(app_program_win32_support PUBLIC ostrel_platform ostrel_core ostrel_testing user32 gdi32
  GTest::gtest)
target_compile_definitions(app_program_win32_support PRIVATE "OSTREL_PROGRAM=\"Z:$<TARGET_FILE:ostrel-companion>\"")

# The built program under Wine, driven as a user would: its window found by
# title, its pixels read off the screen, input posted to it as the system
# delivers it, and (test builds with hooks) its published hit regions and
# frame counts read back.
ostrel_test(app_program_test SOURCES program_win32_test.cpp
  DEPS app_program_win32_support WINDOWS DISPLAY TIMEOUT 120)
if(OSTREL_TEST_HOOKS)
  target_compile_definitions(app_program_test PRIVATE OSTREL_TEST_HOOKS)
endif()
add_dependencies(app_program_test ostrel-companion)

# Against a development panel on loopback: only when the program is built
# against one (named "localhost": Wine's certificate name check refuses an IP
# address) and with the test hooks. The panel beside the test uses the
# certificates the program was built to trust; the member's browser is the
# stand-in that approves in headless Chromium.
if(OSTREL_E2E_PANEL_DIR AND OSTREL_TEST_HOOKS AND OSTREL_PANEL_ORIGIN MATCHES "^https://localhost:[0-9]+$")
  # Each names the stand-in browser in the prefix's list for its length and
  # then puts the list back (BrowserList): they never run together.
  ostrel_test(app_sign_in_e2e_test SOURCES sign_in_e2e_win32_test.cpp
    DEPS app_program_win32_support WINDOWS DISPLAY PANEL TIMEOUT 180 COST 60 RESOURCE_LOCK wine_browser_list)
  target_compile_definitions(app_sign_in_e2e_test PRIVATE
    OSTREL_E2E_BROWSER="${CMAKE_SOURCE_DIR}/tests/browser/open-approval.sh")
  # The stand-in browser, a Linux program, gets the Linux environment the
  # test's Wine process started with, not the Windows one the program has.
  set_property(TEST app_sign_in_e2e_test APPEND PROPERTY ENVIRONMENT
    "OSTREL_DEV_PANEL_CERT_DIR=${OSTREL_E2E_PANEL_DIR}" "OSTREL_TEST_PANEL_CA=${OSTREL_E2E_PANEL_DIR}/ca.pem")
  add_dependencies(app_sign_in_e2e_test ostrel-companion)

  # A PNG signature chosen in the system's file-open dialog, which Wine draws
  # as X windows; xdotool types into it through the X server. The dialog
  # takes the desktop's focus, which the platform's input tests must keep;
  # it needs a face of the system's to lay out its texts.
  ostrel_test(app_png_signature_e2e_test SOURCES png_signature_e2e_win32_test.cpp
    DEPS app_program_win32_support WINDOWS DISPLAY PANEL TIMEOUT 180 COST 60
    RESOURCE_LOCK wine_desktop_input wine_browser_list)
  target_compile_definitions(app_png_signature_e2e_test PRIVATE
    OSTREL_E2E_BROWSER="${CMAKE_SOURCE_DIR}/tests/browser/open-approval.sh")
  set_property(TEST app_png_signature_e2e_test APPEND PROPERTY ENVIRONMENT
    "OSTREL_DEV_PANEL_CERT_DIR=${OSTREL_E2E_PANEL_DIR}" "OSTREL_TEST_PANEL_CA=${OSTREL_E2E_PANEL_DIR}/ca.pem"
    "FONTCONFIG_FILE=${OSTREL_WINE_DIALOG_FONTS}")
  add_dependencies(app_png_signature_e2e_test ostrel-companion)

  # Closing the program while its probe of a clip hangs (a stand-in FFprobe
  # of its own), while the panel holds a look-up and while it holds the
  # preview's read: the window, the shortcuts and the process gone at once,
  # and a new start after it. It registers the program's hot key itself, as
  # the desktop test does.
  add_executable(app_stand_in_probe stand_in_probe_win32.cpp)
  ostrel_test(app_closing_e2e_test SOURCES closing_e2e_win32_test.cpp
    DEPS app_program_win32_support ostrel_media WINDOWS DISPLAY PANEL TIMEOUT 420 COST 60
    RESOURCE_LOCK wine_browser_list wine_desktop_input)
  target_compile_definitions(app_closing_e2e_test PRIVATE
    OSTREL_E2E_BROWSER="${CMAKE_SOURCE_DIR}/tests/browser/open-approval.sh"
    "OSTREL_STAND_IN_PROBE=\"Z:$<TARGET_FILE:app_stand_in_probe>\""
    OSTREL_CLOSING_DRILL="${CMAKE_CURRENT_BINARY_DIR}/closing-drill.mp4"
    OSTREL_WINDOWS_MEDIA_TOOLS="${CMAKE_BINARY_DIR}/windows-media-tools")
  set_property(TEST app_closing_e2e_test APPEND PROPERTY ENVIRONMENT
    "OSTREL_DEV_PANEL_CERT_DIR=${OSTREL_E2E_PANEL_DIR}" "OSTREL_TEST_PANEL_CA=${OSTREL_E2E_PANEL_DIR}/ca.pem"
    "WINEPATH=Z:${CMAKE_BINARY_DIR}/windows-media-tools")
  add_dependencies(app_closing_e2e_test ostrel-companion app_stand_in_probe)

  # A keypad key given to a shortcut on the Settings page, pressed on the X
  # server's keyboard, and its hot key pressed. It runs alone: the keys go
  # to the window with the X focus, which any window another test opens
  # meanwhile takes, and its window in front covers the pixels other tests
  # read off the screen.
  ostrel_test(app_shortcut_capture_e2e_test SOURCES shortcut_capture_e2e_win32_test.cpp
    DEPS app_program_win32_support WINDOWS DISPLAY PANEL TIMEOUT 180 COST 60)
  set_tests_properties(app_shortcut_capture_e2e_test PROPERTIES RUN_SERIAL TRUE)
  target_compile_definitions(app_shortcut_capture_e2e_test PRIVATE
    OSTREL_E2E_BROWSER="${CMAKE_SOURCE_DIR}/tests/browser/open-approval.sh")
  set_property(TEST app_shortcut_capture_e2e_test APPEND PROPERTY ENVIRONMENT
    "OSTREL_DEV_PANEL_CERT_DIR=${OSTREL_E2E_PANEL_DIR}" "OSTREL_TEST_PANEL_CA=${OSTREL_E2E_PANEL_DIR}/ca.pem")
  add_dependencies(app_shortcut_capture_e2e_test ostrel-companion)
endif()
