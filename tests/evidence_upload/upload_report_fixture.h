#pragma once
// A report with three local clips for the end-to-end upload tests, and the
// development panel they share.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "core/json.h"
#include "core/uuid.h"
#include "evidence_upload/recovery_steps.h"
#include "evidence_upload/upload_run.h"
#include "testing/dev_panel.h"
#include "testing/temp_dir.h"
#include "upload_job_description.h"

#ifdef _WIN32
#include "media/runner.h"
#else
#include "media/media_test_support.h"
#endif

namespace upload_test {

namespace fs = std::filesystem;

// FFmpeg with `args`: the system's on Linux; on Windows the one on PATH
// (the npm build the tests install) through the media layer's own command,
// whose own words on a failure media_windows_tools_test shows.
inline void run_fixture_ffmpeg(const std::vector<std::string>& args) {
#ifdef _WIN32
    auto command = media::ffmpeg_command();
    ASSERT_TRUE(command.ok()) << command.error().message << " (WINEPATH names the Windows FFmpeg's folder)";
    for (const std::string& arg : args) command->arg(arg);
    auto code = media::run_silent(std::move(command).value());
    ASSERT_TRUE(code.ok()) << code.error().message;
    ASSERT_EQ(*code, 0) << "the Windows FFmpeg could not make a test clip";
#else
    media_test::run_real_ffmpeg(args);
#endif
}

struct FixtureClip {
    const char* size;
    const char* seconds;
    const char* quality;
    std::optional<evidence::Trim> trim;
};

// A larger clip (two upload chunks), one uploaded trimmed, and a short
// one. A trim runs the clip encode, whose scale filter the Windows FFmpeg
// of the tests (4.1) does not know: there the second clip is staged whole,
// as a remuxed copy like the others.
inline constexpr FixtureClip fixture_clips[] = {{"640x360", "3", "4", std::nullopt},
#ifdef _WIN32
                                                {"320x240", "3", "23", std::nullopt},
#else
                                                {"320x240", "3", "23", evidence::Trim{500, 2'000}},
#endif
                                                {"320x240", "2", "23", std::nullopt}};

// The three recordings, made once a test program and copied into each
// report (FFmpeg starts slowly under Wine).
inline const std::vector<fs::path>& fixture_recordings() {
    static testing_support::TempDir dir;
    static const std::vector<fs::path> made = [] {
        std::vector<fs::path> paths;
        for (const FixtureClip& clip : fixture_clips) {
            paths.push_back(dir / ("recording" + std::to_string(paths.size()) + ".mp4"));
            run_fixture_ffmpeg({"-f", "lavfi", "-i", std::string("testsrc2=size=") + clip.size + ":rate=30", "-t",
                                clip.seconds, "-c:v", "libx264", "-preset", "ultrafast", "-qp", clip.quality,
                                "-pix_fmt", "yuv420p", "-f", "mp4", paths.back().string()});
        }
        return paths;
    }();
    return made;
}

struct ReportFixture {
    testing_support::TempDir dir;
    JobDescription described;
    evidence_upload::RecoveryLocation location;
    std::string cadet_name;

    ReportFixture(const testing_support::DevPanel& panel, std::string token) {
        described.app_data = dir / "data";
        described.clips_folder = described.app_data / "Clips";
        fs::create_directories(described.clips_folder);
        described.origin = panel.origin();
        described.ca_pem = panel.ca_pem();
        described.token = std::move(token);
        cadet_name = "Rook " + core::Uuid::random_v4().hyphenated().substr(0, 8);
        described.request = {
            "/cadet-trainings", R"({"intent":"draft","trainerRegimentId":12,"cadetName":")" + cadet_name + R"("})",
            core::Uuid::random_v4(), workflow::ReportOperation::Draft, workflow::ActionType::CadetTraining};
        const std::vector<fs::path>& recordings = fixture_recordings();
        for (std::size_t i = 0; i < recordings.size(); ++i) {
            evidence_upload::StagedClip staged;
            staged.selection_id = core::Uuid::random_v4();
            staged.source_path = described.clips_folder / (staged.selection_id.hyphenated() + ".mp4");
            staged.title = "Clip " + std::to_string(i + 1);
            staged.clip_key = core::Uuid::random_v4();
            staged.trim = fixture_clips[i].trim;
            fs::copy_file(recordings[i], staged.source_path);
            described.clips.push_back(std::move(staged));
        }
        location = *evidence_upload::locate_report_recovery(core::Json(described.account_id), described.app_data);
    }

    evidence_upload::EvidenceUploadJob job() const {
        return {described.record, described.clips, described.request, location, false};
    }
    evidence_upload::PanelAccess access() const { return {{described.origin, described.ca_pem}, described.token}; }

    // The panel's records of this report's cadet.
    std::vector<core::Json> records(testing_support::DevPanel& panel) const {
        std::vector<core::Json> found;
        const core::Json listing = panel.control("GET", "/workflow/records");
        for (const auto& entry : listing.at("records")) {
            const auto& record = entry.at("record");
            if (record.contains("training") && record["training"].value("cadetName", "") == cadet_name) {
                found.push_back(record["training"]);
            }
        }
        return found;
    }

    // What the recovery folder holds besides the two lock files.
    std::vector<std::string> leftovers() const {
        std::vector<std::string> names;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(location.path.parent_path(), error)) {
            const std::string name = entry.path().filename().string();
            if (name != location.digest + ".lock" && name != location.digest + ".transfer.lock") names.push_back(name);
        }
        return names;
    }
};

// The panel's uploads of one batch, by clip key.
inline std::map<std::string, core::Json> uploads_of(testing_support::DevPanel& panel, const core::Uuid& batch) {
    std::map<std::string, core::Json> uploads;
    const core::Json listing = panel.control("GET", "/report-uploads");
    for (const auto& upload : listing.at("uploads")) {
        if (upload.at("batchId") == batch.hyphenated()) uploads[upload.at("clipKey")] = upload;
    }
    return uploads;
}

class UploadRunE2e : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { s_panel = new testing_support::DevPanel(); }
    static void TearDownTestSuite() {
        delete s_panel;
        s_panel = nullptr;
    }
    static inline testing_support::DevPanel* s_panel = nullptr;
};

}  // namespace upload_test
