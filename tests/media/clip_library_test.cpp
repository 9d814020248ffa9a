// The clip library: names, the folder scan, publishing without replacing,
// deleting, and the private previews clean-up.

#include <gtest/gtest.h>
#include <thread>

#include "core/system_words.h"
#include "media/clip_library.h"
#include "media/media_test_support.h"
#include "settings/app_data.h"
#include "testing/wait.h"

namespace {

using media_test::EnvGuard;
using testing_support::read_text;
using testing_support::write_text;

// Contains letters as well as digits, so its upper-case form is a different string and the tests
// on letter case mean something.
const std::string kId = "0f8fad5b-d9cb-469f-a165-70867728950e";

// The library accepts exactly one spelling of a name. Other common ways to write the same UUID,
// such as upper case, braces or no hyphens, are refused along with other extensions, so one id
// cannot stand for several files.
TEST(ClipIdFromPath, OnlyTheLowerCaseHyphenatedMp4Name) {
    EXPECT_EQ(media::clip_id_from_path("/c/" + kId + ".mp4")->hyphenated(), kId);
    std::string upper = kId;
    for (auto& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    std::string simple = kId;
    std::erase(simple, '-');
    const std::string refused[] = {
        kId + ".MP4", upper + ".mp4", simple + ".mp4",     kId + ".partial.mp4", kId + ".json",
        kId,          ".mp4",         "{" + kId + "}.mp4", kId + ".mp4.tmp",     "..",
    };
    for (const auto& name : refused) EXPECT_FALSE(media::clip_id_from_path("/c/" + name).has_value()) << name;
}

// `dir` plays the clip library. Clips are added through `add_clip`, which spaces them in time, so
// the order of the calls is the order of their ages.
class Library : public ::testing::Test {
  protected:
    std::filesystem::path clip(const core::Uuid& id) { return media::clip_path(dir.path(), id); }
    // The bytes need not be a video, because the library code tested here does not look inside the
    // file. Returns the random id under which the clip was stored.
    core::Uuid add_clip(std::string bytes) {
        auto id = core::Uuid::random_v4();
        write_text(clip(id), bytes);
        // Creation times must differ for the order to mean anything; file
        // times tick coarsely, so the next clip waits until a file made now
        // is stamped later.
        EXPECT_TRUE(testing_support::wait_until(
            [&] {
                write_text(stamps / "now", "");
                return std::filesystem::last_write_time(stamps / "now") > std::filesystem::last_write_time(clip(id));
            },
            "a file time later than the clip's"));
        return id;
    }
    testing_support::TempDir dir;
    // Kept apart from `dir` so that the file used for reading the clock does not turn up in the
    // folder under test.
    testing_support::TempDir stamps;
};

// The four clips differ in their side files: none, a good one, one that is not JSON, and one
// written for earlier contents. All four must be listed, since a bad side file costs a clip its
// details but not its place. Their different lengths make the sizes easy to tell apart.
TEST_F(Library, ScanListsExactlyTheClips) {
    auto plain = add_clip("aa");
    auto described = add_clip("bbbb");
    auto broken_side = add_clip("cccccc");
    auto stale_side = add_clip("dddddddd");
    auto info = [&](const core::Uuid& id) { return media::check_clip_file(clip(id)).value(); };
    ASSERT_TRUE(media::write_clip_metadata(clip(described), info(described), 5000, {{100, "start"}, {4000, ""}}).ok());
    write_text(media::side_file_path(clip(broken_side)), "{ not json");
    ASSERT_TRUE(media::write_clip_metadata(clip(stale_side), info(stale_side), 5000, {{100, "x"}}).ok());
    // Must come after the side file is written. The side file describes the clip as it was with 8
    // bytes, so the new contents make it out of date and its duration and moments are ignored.
    write_text(clip(stale_side), "changed since the side file was written");

    // Everything that is not a clip stays unlisted.
    const std::string other = core::Uuid::random_v4().hyphenated();
    write_text(dir / (other + ".partial.mp4"), "partial");
    write_text(dir / (other + ".json"), "{}");
    write_text(dir / "notes.txt", "stray");
    std::string upper = other;
    for (auto& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    write_text(dir / (upper + ".mp4"), "upper");
    write_text(dir / (other + ".MP4"), "capitals");
    // A folder and a link whose names are proper clip names. Only their file type keeps them out
    // of the list, so a scan that went by names alone would return six entries.
    std::filesystem::create_directories(dir / (core::Uuid::random_v4().hyphenated() + ".mp4"));
    std::filesystem::create_symlink(clip(plain), dir / (core::Uuid::random_v4().hyphenated() + ".mp4"));

    auto clips = media::scan_clip_library(dir.path());
    // Stops the test on a wrong count, because the lines below index the first four entries.
    ASSERT_EQ(clips.size(), 4u);
    // Newest first.
    EXPECT_EQ(clips[0].id, stale_side);
    EXPECT_EQ(clips[1].id, broken_side);
    EXPECT_EQ(clips[2].id, described);
    EXPECT_EQ(clips[3].id, plain);
    EXPECT_GE(clips[0].created, clips[1].created);

    EXPECT_EQ(clips[2].size, 4u);
    EXPECT_EQ(clips[2].duration_ms, 5000u);
    // The markers are the times of the moments, and a moment with an empty name, like the one at
    // 4000, counts too.
    EXPECT_EQ(clips[2].markers_ms, (std::vector<std::uint64_t>{100, 4000}));
    ASSERT_EQ(clips[2].moments.size(), 2u);
    EXPECT_EQ(clips[2].moments[0].name, "start");
    // Without a usable side file the duration is absent and not 0, so a reader can tell "unknown"
    // from an empty clip.
    for (int i : {0, 1, 3}) {
        EXPECT_FALSE(clips[i].duration_ms.has_value()) << i;
        EXPECT_TRUE(clips[i].markers_ms.empty()) << i;
        EXPECT_TRUE(clips[i].moments.empty()) << i;
    }
    EXPECT_EQ(clips[3].modified, info(plain).modified);

    // A folder that does not exist gives an empty list, not an error.
    EXPECT_TRUE(media::scan_clip_library(dir / "missing").empty());
}

// The duration is taken from the caller and not probed, which is why plain text can be published
// here. Moments are tidied on the way: " two " loses its spaces, and the one at 3000 is dropped
// because it lies beyond the 2500 ms length.
TEST_F(Library, PublishMovesIntoPlaceAndWritesTheSideFile) {
    const auto id = core::Uuid::random_v4();
    const auto partial = dir / (id.hyphenated() + ".partial.mp4");
    write_text(partial, "encoded");
    ASSERT_TRUE(media::publish_clip(partial, clip(id), 2500, {{2000, " two "}, {3000, "after the end"}}).ok());
    EXPECT_FALSE(std::filesystem::exists(partial));
    EXPECT_EQ(read_text(clip(id)), "encoded");
    auto side = media::read_clip_metadata(clip(id), media::check_clip_file(clip(id)).value());
    ASSERT_TRUE(side.has_value());
    EXPECT_EQ(side->duration_ms, 2500u);
    EXPECT_EQ(side->moments, (std::vector<media::Moment>{{2000, "two"}}));

    // A destination that is not a clip name (a prepared upload copy) gets
    // no side file.
    write_text(dir / "upload.partial.mp4", "copy");
    ASSERT_TRUE(media::publish_clip(dir / "upload.partial.mp4", dir / "upload.mp4", 100, {{1, "x"}}).ok());
    EXPECT_TRUE(std::filesystem::exists(dir / "upload.mp4"));
    EXPECT_FALSE(std::filesystem::exists(dir / "upload.json"));
}

// A taken destination must leave three things as they were: the clip, its side file and the
// partial. Writing the new side file before the move had succeeded would attach the moment at 5 ms
// to the old clip.
TEST_F(Library, PublishNeverReplaces) {
    const auto id = add_clip("the existing clip");
    ASSERT_TRUE(media::write_clip_metadata(clip(id), media::check_clip_file(clip(id)).value(), 1000, {}).ok());
    const std::string side_before = read_text(media::side_file_path(clip(id)));
    const auto partial = dir / "new.partial.mp4";
    write_text(partial, "new");
    auto published = media::publish_clip(partial, clip(id), 1000, {{5, "x"}});
    ASSERT_FALSE(published.ok());
    EXPECT_EQ(published.error().system_code, 17);  // EEXIST
    EXPECT_EQ(read_text(clip(id)), "the existing clip");
    EXPECT_EQ(read_text(media::side_file_path(clip(id))), side_before);
    EXPECT_EQ(read_text(partial), "new");
}

// Only the file name of the first argument is used, and it is looked up in the folder of the
// destination. The same call fails while nothing lies beside the destination and succeeds once a
// file of that name does, leaving the one in the other folder untouched. Callers must therefore
// create the partial next to its destination.
TEST_F(Library, PublishLooksForThePartialNameInTheDestinationFolder) {
    std::filesystem::create_directories(dir / "elsewhere");
    write_text(dir / "elsewhere" / "x.partial.mp4", "elsewhere");
    auto missing = media::publish_clip(dir / "elsewhere" / "x.partial.mp4", dir / "x.mp4", 1, {});
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().system_code, 2);
    EXPECT_FALSE(std::filesystem::exists(dir / "x.mp4"));

    write_text(dir / "x.partial.mp4", "beside");
    ASSERT_TRUE(media::publish_clip(dir / "elsewhere" / "x.partial.mp4", dir / "x.mp4", 1, {}).ok());
    EXPECT_EQ(read_text(dir / "x.mp4"), "beside");
    EXPECT_TRUE(std::filesystem::exists(dir / "elsewhere" / "x.partial.mp4"));
}

TEST_F(Library, PublishRefusesPathsWithoutNames) {
    write_text(dir / "p.mp4", "p");
    struct Case {
        std::filesystem::path partial, destination;
        const char* text;
    } cases[] = {
        {dir / "p.mp4", "/", "The clip destination has no folder."},
        {dir / "p.mp4", dir.path() / "sub" / "..", "The clip destination has no file name."},
        {dir / "p.mp4", dir.path().string() + "/", "The clip destination has no file name."},
        {dir.path().string() + "/", dir / "d.mp4", "The prepared clip has no file name."},
        {dir / "p.mp4", "", "The clip destination path is empty (system error 2: No such file or directory)."},
    };
    // The folder is made so that "sub/.." can be resolved. The refusal is then about the missing
    // file name and not about a missing folder.
    std::filesystem::create_directories(dir / "sub");
    for (const auto& c : cases) {
        auto result = media::publish_clip(c.partial, c.destination, 1, {});
        ASSERT_FALSE(result.ok()) << c.destination;
        EXPECT_EQ(result.error().message, c.text) << c.destination;
    }
    // A path that is well formed but whose folder does not exist gets past the name checks and
    // fails with the system's own error. The prepared file survives this and the refusals above.
    auto no_folder = media::publish_clip(dir / "p.mp4", dir / "missing" / "d.mp4", 1, {});
    ASSERT_FALSE(no_folder.ok());
    EXPECT_EQ(no_folder.error().system_code, 2);
    EXPECT_TRUE(std::filesystem::exists(dir / "p.mp4"));
}

// The MP4 goes first and the side file only after that has worked, so a clip that could not be
// deleted does not lose its moments.
TEST_F(Library, DiscardAndRemove) {
    const auto id = add_clip("x");
    ASSERT_TRUE(media::write_clip_metadata(clip(id), media::check_clip_file(clip(id)).value(), 1, {}).ok());
    ASSERT_TRUE(media::discard_clip(dir.path(), id).ok());
    EXPECT_FALSE(std::filesystem::exists(clip(id)));
    EXPECT_FALSE(std::filesystem::exists(media::side_file_path(clip(id))));

    // The MP4 already gone: the failure is reported and the side file kept.
    write_text(media::side_file_path(clip(id)), "{}");
    auto again = media::discard_clip(dir.path(), id);
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.error().system_code, 2);
    EXPECT_TRUE(std::filesystem::exists(media::side_file_path(clip(id))));

    write_text(dir / "X.part.mp4", "1");
    write_text(dir / "X.part.json", "2");
    // Works from a path instead of an id, so it also serves names that are not library clips. The
    // side file is found by replacing the last extension: X.part.mp4 leads to X.part.json.
    media::remove_clip_with_sidecar(dir / "X.part.mp4");
    EXPECT_FALSE(std::filesystem::exists(dir / "X.part.mp4"));
    EXPECT_FALSE(std::filesystem::exists(dir / "X.part.json"));
    media::remove_clip_with_sidecar(dir / "never-there.mp4");  // no failure to report

    write_text(dir / "t.mp4", "1");
    write_text(dir / "t.json", "2");
    {
        media::TemporaryClip guard(dir / "t.mp4");
        // The move hands over the duty to delete. Both objects end at the closing brace, where the
        // clip and its side file go together; until then the file must still be there.
        media::TemporaryClip moved = std::move(guard);
        EXPECT_TRUE(std::filesystem::exists(dir / "t.mp4"));
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "t.mp4"));
    EXPECT_FALSE(std::filesystem::exists(dir / "t.json"));
}

// With neither variable set there is no place for the data, and each folder reports this in its
// own words. The clean-up returns nothing, so it has to put up with the missing folder quietly.
TEST(AppDataFolders, ClipsAndPrivatePreviews) {
    testing_support::TempDir data;
    {
        EnvGuard xdg("XDG_DATA_HOME", std::nullopt);
        EnvGuard home("HOME", std::nullopt);
        auto clips = media::clips_dir();
        ASSERT_FALSE(clips.ok());
        EXPECT_EQ(clips.error().message, core::kSystemWords.clips_folder_unavailable);
        auto previews = media::private_previews_dir();
        ASSERT_FALSE(previews.ok());
        EXPECT_EQ(previews.error().message, core::kSystemWords.work_folders_unavailable);
        media::clean_private_previews();  // nothing to do, nothing fails
    }
    EnvGuard xdg("XDG_DATA_HOME", data.path().string());
    auto clips = media::clips_dir();
    ASSERT_TRUE(clips.ok());
    EXPECT_EQ(*clips, data / "Ostrel Companion" / "Clips");
    EXPECT_TRUE(std::filesystem::is_directory(*clips));
    EXPECT_TRUE(media::clips_dir().ok());  // existing is fine
    // Asking for this path does not create the folder, unlike `clips_dir`, which makes its folder
    // on the first call.
    EXPECT_EQ(*media::private_previews_dir(), data / "Ostrel Companion" / "Private previews");
    EXPECT_FALSE(std::filesystem::exists(data / "Ostrel Companion" / "Private previews"));  // not created
}

// The clean-up is more generous about names than the library: all six names in `deleted` spell the
// same id in different ways and all go. The extension is still strict, so ".MP4" and
// ".partial.mp4" stay.
TEST(CleanPrivatePreviews, DeletesOnlyLeftoverPreviewFiles) {
    testing_support::TempDir data;
    EnvGuard xdg("XDG_DATA_HOME", data.path().string());
    const auto folder = data / "Ostrel Companion" / "Private previews";
    std::filesystem::create_directories(folder);
    const std::string deleted[] = {
        kId + ".mp4",
        kId + ".json",
        "0F8FAD5B-D9CB-469F-A165-70867728950E.mp4",
        "{" + kId + "}.mp4",
        "urn:uuid:" + kId + ".json",
        "0f8fad5bd9cb469fa16570867728950e.mp4",
    };
    const std::string kept[] = {kId + ".partial.mp4", kId + ".MP4", "notes.txt", "0f8fad5b.mp4", kId + ".txt"};
    for (const auto& name : deleted) write_text(folder / name, "x");
    for (const auto& name : kept) write_text(folder / name, "x");
    // Changing the first digit gives another valid id, so the names of this folder and of the link
    // below would qualify for deletion. They must survive because they are not regular files.
    std::filesystem::create_directories(folder / ("1" + kId.substr(1) + ".mp4"));
    std::filesystem::create_symlink(folder / "notes.txt", folder / ("2" + kId.substr(1) + ".mp4"));

    media::clean_private_previews();
    for (const auto& name : deleted) EXPECT_FALSE(std::filesystem::exists(folder / name)) << name;
    for (const auto& name : kept) EXPECT_TRUE(std::filesystem::exists(folder / name)) << name;
    EXPECT_TRUE(std::filesystem::is_directory(folder / ("1" + kId.substr(1) + ".mp4")));
    // `is_symlink` looks at the link itself, where `exists` would follow it to notes.txt.
    EXPECT_TRUE(std::filesystem::is_symlink(folder / ("2" + kId.substr(1) + ".mp4")));
}

// The file behind the link has a name the clean-up would delete, so it survives only if the
// previews folder is recognised as a link and not entered. Otherwise the clean-up could delete
// files in a folder elsewhere.
TEST(CleanPrivatePreviews, LeavesALinkedFolderAlone) {
    testing_support::TempDir data;
    EnvGuard xdg("XDG_DATA_HOME", data.path().string());
    std::filesystem::create_directories(data / "real");
    write_text(data / "real" / (kId + ".mp4"), "someone else's");
    std::filesystem::create_directories(data / "Ostrel Companion");
    std::filesystem::create_directory_symlink(data / "real", data / "Ostrel Companion" / "Private previews");
    media::clean_private_previews();
    EXPECT_TRUE(std::filesystem::exists(data / "real" / (kId + ".mp4")));
}

}  // namespace
