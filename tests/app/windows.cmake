# The built program under Wine, driven as a user would: its window found by
# title, its pixels read off the screen, input posted to it as the system
# delivers it, and (test builds with hooks) its published hit regions and
# frame counts read back.
ostrel_test(app_program_test SOURCES program_win32_test.cpp
  DEPS ostrel_platform ostrel_core ostrel_testing user32 gdi32 WINDOWS DISPLAY TIMEOUT 120)
target_compile_definitions(app_program_test PRIVATE "OSTREL_PROGRAM=\"Z:$<TARGET_FILE:ostrel-companion>\"")
if(OSTREL_TEST_HOOKS)
  target_compile_definitions(app_program_test PRIVATE OSTREL_TEST_HOOKS)
endif()
add_dependencies(app_program_test ostrel-companion)
