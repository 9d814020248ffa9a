#pragma once
// A test fixture whose clips are made once for the whole suite (real FFmpeg
// is slow under the sanitizers), by the suite's own
// `static void make_clips(const std::filesystem::path& folder)`. Each test
// runs with only the system's tools on PATH and may change private copies.

#include <gtest/gtest.h>

#include <filesystem>

#include "media/media_test_support.h"
#include "testing/temp_dir.h"

namespace media_test {

template <class Suite>
class SuiteClips : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        clips = new testing_support::TempDir;
        Suite::make_clips(clips->path());
    }
    static void TearDownTestSuite() {
        delete clips;
        clips = nullptr;
    }

    // A private copy of a suite clip, so a test may change it.
    std::filesystem::path copy_of(const char* name) {
        auto target = work / name;
        std::filesystem::copy_file(*clips / name, target);
        return target;
    }

    static inline testing_support::TempDir* clips = nullptr;
    testing_support::TempDir work;
    EnvGuard path{"PATH", "/usr/bin:/bin"};
};

}  // namespace media_test
