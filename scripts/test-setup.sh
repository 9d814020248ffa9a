# The set-up the test command (scripts/test.sh) and the ThreadSanitizer run
# (scripts/tsan.sh) share, sourced by both from the repository's root:
#
#   . scripts/test-setup.sh
#   set_up_tests "$build/panel-certs"
#   cmake ... "${launcher[@]}" ...
#
# Each script adds its own sanitizer's options to the environment.

# The development panel's certificates in CERTS (made once), which the test
# builds of the program trust; the browser the end-to-end tests sign in with;
# `launcher`, the cmake options that compile through ccache when it is
# present (a rebuild of a fresh tree, another clone or a wiped build folder,
# is then cheap); and the environment every test runs in.
set_up_tests() {
  local certs=$1
  scripts/panel-certs.sh "$certs"
  # Debian's Chromium, driven by playwright-core: no browser is downloaded.
  if [ ! -d tests/browser/node_modules/playwright-core ]; then
    (cd tests/browser && npm install --no-audit --no-fund --silent >/dev/null)
  fi
  launcher=()
  if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  fi
  # SDL would otherwise turn SIGTERM into a quit request and survive timeouts.
  export SDL_HINT_NO_SIGNAL_HANDLERS=1
  # Each test that needs a display starts an X server of its own
  # (scripts/with-x-server.sh); none reaches the caller's screen.
  unset DISPLAY
}
