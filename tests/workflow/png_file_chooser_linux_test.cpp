/*
 * Checks the message shown when no file chooser program can be found, by pointing PATH at an empty
 * directory for the length of the call.
 */
#include "workflow/png_file_chooser.h"

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "testing/temp_dir.h"

namespace workflow {
namespace {

TEST(ChoosePngFileWithSystemDialog, SaysSoWhenNoChooserIsInstalled) {
    testing_support::TempDir empty;
    const char* old = std::getenv("PATH");
    // Copied first, because setenv may invalidate the pointer from getenv.
    const std::string saved = old ? old : "";
    // A relative entry is never searched, so "." finds nothing either.
    ::setenv("PATH", (empty.path().string() + ":.").c_str(), 1);
    auto chosen = choose_png_file_with_system_dialog();
    ::setenv("PATH", saved.c_str(), 1);
    // PATH is already restored, as a failed assertion leaves the test at once.
    ASSERT_FALSE(chosen.ok());
    EXPECT_EQ(chosen.error().message,
              "Could not show a file chooser: install zenity or kdialog to choose a PNG signature.");
}

}  // namespace
}  // namespace workflow
