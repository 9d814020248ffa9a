// The workspace's small operations: typing and erasing the draft text,
// scrolling, action equality, section visibility, requests and closing.

#include <gtest/gtest.h>

#include <string>

#include "review_fixtures.h"
#include "review_tools/display_text.h"
#include "review_tools/review_workspace.h"
#include "testing/review_setup.h"

namespace {

using review_tools::ReviewAction;
namespace ra = review_tools::review_action;
using review_tools::ReviewChangeType;
using review_tools::ReviewSection;
using review_tools::ReviewWorkspace;

// Starts from a new workspace and writes the fields directly, so no request or open action has to
// run first. The draft alone isn't enough for typing or erasing: both leave the text untouched
// unless draft_text_active is set too. The request test further down relies on the record number
// and action type given here.
ReviewWorkspace drafting(std::string text) {
    ReviewWorkspace w = review_tools::new_review_workspace();
    test_setup::review_fields(w).action_type = workflow::ActionType::CadetTraining;
    test_setup::review_fields(w).record_number = 501;
    test_setup::review_fields(w).draft = review_fixtures::draft(ReviewChangeType::Comment, std::move(text));
    test_setup::review_fields(w).draft_text_active = true;
    return w;
}

TEST(ReviewWorkspace, NewWorkspaceIsClosedWithALiveSessionFlag) {
    const ReviewWorkspace a = review_tools::new_review_workspace();
    const ReviewWorkspace b = review_tools::new_review_workspace();
    EXPECT_FALSE(review_tools::review_is_open(a));
    EXPECT_NE(a.view().session_id, b.view().session_id);
    // Asserted, not just expected, because the next line dereferences the flag: a null one ends
    // the test here instead of crashing it.
    ASSERT_TRUE(a.view().session_open);
    EXPECT_TRUE(a.view().session_open->load());
    EXPECT_EQ(a.view().section, ReviewSection::Evidence);
    EXPECT_FALSE(a.view().request_in_flight);
    EXPECT_TRUE(review_tools::review_is_open(drafting("x")));
}

TEST(ReviewWorkspace, TypingKeepsLineFeedsDropsControlsAndStopsAt2000) {
    // With 1999 characters there is room for one more: of "bc" only the b is kept, so input is cut
    // at the limit, not refused whole. At 2000 the "d" that follows adds nothing.
    ReviewWorkspace w = drafting(std::string(1999, 'a'));
    review_tools::type_review_draft_text(w, "bc");
    EXPECT_EQ(w.view().draft->text, std::string(1999, 'a') + "b");
    review_tools::type_review_draft_text(w, "d");
    EXPECT_EQ(review_tools::review_draft_text_limit, 2000u);
    EXPECT_EQ(w.view().draft->text.size(), 2000u);

    ReviewWorkspace t = drafting("");
    // The literal is split after \x85 because a hex escape takes in every hex digit that follows,
    // and "d" is one. The bytes C2 85 are a single control character, U+0085, in UTF-8, so both
    // must go together. Tab, DEL, carriage return and escape are dropped as well, while the line
    // feed stays.
    review_tools::type_review_draft_text(t, std::string("a\tb\nc\x7f\xc2\x85") + "d\r\x1b" + "é");
    EXPECT_EQ(t.view().draft->text, "ab\ncdé");

    // Characters are counted, not bytes.
    std::string wide;
    // Each é takes two bytes in UTF-8, so this text is already 3998 bytes long. A limit in bytes
    // would refuse the next é; counted in characters, one of the two typed still fits.
    for (int i = 0; i < 1999; ++i) wide += "é";
    ReviewWorkspace u = drafting(wide);
    review_tools::type_review_draft_text(u, "éé");
    EXPECT_EQ(u.view().draft->text, wide + "é");

    ReviewWorkspace inactive = drafting("a");
    test_setup::review_fields(inactive).draft_text_active = false;
    review_tools::type_review_draft_text(inactive, "b");
    review_tools::erase_review_draft_char(inactive);
    EXPECT_EQ(inactive.view().draft->text, "a");
}

TEST(ReviewWorkspace, EraseTakesAWholeCharacter) {
    // The characters take one, two and three bytes in UTF-8. Removing a single byte from the end
    // would leave a broken sequence, so the first erase has to take all three bytes of the euro
    // sign.
    ReviewWorkspace w = drafting("aé€");
    review_tools::erase_review_draft_char(w);
    EXPECT_EQ(w.view().draft->text, "aé");
    review_tools::erase_review_draft_char(w);
    review_tools::erase_review_draft_char(w);
    // The draft is already empty here, as the two calls before took é and a; erasing must then do
    // nothing.
    review_tools::erase_review_draft_char(w);
    EXPECT_EQ(w.view().draft->text, "");
}

TEST(ReviewWorkspace, ScrollStaysWithinItsRange) {
    ReviewWorkspace w = review_tools::new_review_workspace();
    // Painting sets scroll_max from the content's height; nothing is painted here, so the range is
    // given by hand.
    test_setup::review_fields(w).scroll_max = 100;
    test_setup::review_fields(w).scroll_offset = 10;
    // The result tells whether the offset moved, not whether the whole distance was covered: 10 -
    // 40 is held at 0 and counts as a move, while the same call from 0 does not.
    EXPECT_TRUE(review_tools::scroll_review(w, -40));
    EXPECT_EQ(w.view().scroll_offset, 0);
    EXPECT_FALSE(review_tools::scroll_review(w, -40));
    EXPECT_TRUE(review_tools::scroll_review(w, 250));
    EXPECT_EQ(w.view().scroll_offset, 100);
    EXPECT_FALSE(review_tools::scroll_review(w, 1));
}

TEST(ReviewWorkspace, ActionEquality) {
    using A = ReviewAction;
    struct Case {
        A a, b;
        bool equal;
    };
    // Comment and Handoff have no target, so differing ids still compare equal; CompleteTask and
    // ResolveComment compare theirs. Step and Scroll with the same 40 stay unequal because the
    // kind of action counts before its value.
    const Case cases[] = {
        {ra::Open{}, ra::Open{}, true},
        {ra::Open{}, ra::Close{}, false},
        {ra::PrepareChange(ReviewChangeType::Comment, 1), ra::PrepareChange(ReviewChangeType::Comment, 2), true},
        {ra::PrepareChange(ReviewChangeType::Handoff, 1), ra::PrepareChange(ReviewChangeType::Handoff, 9), true},
        {ra::PrepareChange(ReviewChangeType::CompleteTask, 1), ra::PrepareChange(ReviewChangeType::CompleteTask, 2),
         false},
        {ra::PrepareChange(ReviewChangeType::ResolveComment, 3), ra::PrepareChange(ReviewChangeType::ResolveComment, 3),
         true},
        {ra::PrepareChange(ReviewChangeType::Comment, 1), ra::PrepareChange(ReviewChangeType::Handoff, 1), false},
        {ra::SeekMoment{"a", 5}, ra::SeekMoment{"a", 5}, true},
        {ra::SeekMoment{"a", 5}, ra::SeekMoment{"a", 6}, false},
        {ra::SeekMoment{"a", 5}, ra::SeekMoment{"A", 5}, false},
        {ra::OpenClip{"a"}, ra::OpenClip{"a"}, true},
        {ra::SelectCriterion{"x"}, ra::SelectCriterion{"y"}, false},
        {ra::SelectSection{ReviewSection::Team}, ra::SelectSection{ReviewSection::Changes}, false},
        {ra::Step{-1000}, ra::Step{1000}, false},
        {ra::Scroll{40}, ra::Scroll{40}, true},
        {ra::SelectTrainer{1}, ra::SelectTrainer{2}, false},
        {ra::Step{40}, ra::Scroll{40}, false},
    };
    for (const Case& c : cases) {
        // The index names the kind of the left action in a failure message; rows of the same kind
        // share it.
        EXPECT_EQ(c.a == c.b, c.equal) << c.a.index();
    }
    // The id a change without a target was made with is not kept: the draft
    // and every reader see 0.
    EXPECT_EQ(ra::PrepareChange(ReviewChangeType::Comment, 7).target_id(), 0u);
    EXPECT_EQ(ra::PrepareChange(ReviewChangeType::ResolveComment, 7).target_id(), 7u);
}

TEST(ReviewWorkspace, SectionVisibility) {
    review_tools::Snapshot s = review_fixtures::full_snapshot();
    const ReviewSection all[] = {ReviewSection::Evidence, ReviewSection::Team, ReviewSection::Changes,
                                 ReviewSection::TraineeHistory, ReviewSection::EvidenceLog};
    for (ReviewSection section : all) EXPECT_TRUE(review_tools::review_section_visible(s, section));
    // Only the content goes, not a permission: the history section needs entries to show, whereas
    // the evidence log below is hidden by its permission.
    s.history.clear();
    s.permissions.view_audit = false;
    EXPECT_FALSE(review_tools::review_section_visible(s, ReviewSection::TraineeHistory));
    EXPECT_FALSE(review_tools::review_section_visible(s, ReviewSection::EvidenceLog));
    s.permissions.view_evidence = false;
    // The order of the given list decides: Evidence is now hidden, so the next visible entry,
    // Team, is returned.
    EXPECT_EQ(review_tools::first_visible_section(s, all), ReviewSection::Team);
    s.permissions = {};
    EXPECT_EQ(review_tools::first_visible_section(s, all), std::nullopt);
    EXPECT_EQ(review_tools::review_section_label(ReviewSection::TraineeHistory), "Trainee history");
}

TEST(ReviewWorkspace, RequestsCarryTheWorkspaceIdentity) {
    ReviewWorkspace closed = review_tools::new_review_workspace();
    // A refused request must also leave the in-flight flag down, since there is no job whose
    // answer could end it.
    EXPECT_FALSE(review_tools::new_review_request(closed, review_tools::LoadJob{}));
    EXPECT_FALSE(closed.view().request_in_flight);

    ReviewWorkspace w = drafting("x");
    // Planted so that the empty message checked below shows that starting a request clears the old
    // notice.
    test_setup::review_fields(w).message = "Old notice";
    const auto job = review_tools::new_review_request(w, review_tools::MutateJob{"{}", core::Uuid::random_v4()});
    ASSERT_TRUE(job);
    EXPECT_TRUE(w.view().request_in_flight);
    EXPECT_EQ(job->request_id, w.view().request_id);
    EXPECT_EQ(job->session_id, w.view().session_id);
    EXPECT_EQ(job->record_number, 501u);
    EXPECT_EQ(job->action_type, workflow::ActionType::CadetTraining);
    EXPECT_EQ(w.view().message, "");

    const review_tools::ReviewJob copy = review_tools::clone_review_job(*job);
    EXPECT_EQ(std::get<review_tools::MutateJob>(copy.kind), std::get<review_tools::MutateJob>(job->kind));
    EXPECT_EQ(copy.request_id, job->request_id);
}

TEST(ReviewWorkspace, CloseStopsTheSessionsReadersAndPlayback) {
    ReviewWorkspace w = drafting("x");
    // Taken before closing, because the workspace gets a new flag then. Holders of the old one see
    // false while the workspace's own reads true.
    const review_tools::SessionFlag flag = w.view().session_open;
    auto [sender, receiver] = core::make_bounded_channel<review_tools::PreviewPlayer::Message>(1);
    test_setup::review_fields(w).playback = review_tools::Playback{
        review_tools::PreviewPlayer::fed_by(std::move(receiver)), std::chrono::steady_clock::now(), 0};
    const core::Uuid old_session = w.view().session_id;

    review_tools::close_review(w);
    EXPECT_FALSE(flag->load());
    // Nothing was sent before, so the refusal can't come from a full channel.
    EXPECT_FALSE(sender.send(media::player_message::Frame{}));  // the player let go
    EXPECT_FALSE(review_tools::review_is_open(w));
    EXPECT_FALSE(w.view().draft);
    // Jobs carry the session id they were made with, so those from before the close no longer
    // match the workspace.
    EXPECT_NE(w.view().session_id, old_session);
    EXPECT_TRUE(w.view().session_open->load());
}

TEST(ReviewDisplayText, ControlAndDirectionCharactersAreRemovedForDisplayOnly) {
    // The tab vanishes without leaving a space, which joins the two words, and the final line feed
    // leaves no trailing space.
    EXPECT_EQ(review_tools::review_display_line("Cadet\u202E lanruoJ\u202C\tRook\n"), "Cadet lanruoJRook");
    // U+2028 and U+2029 break no one-line text; a line feed joins with a space.
    EXPECT_EQ(review_tools::review_display_line("Cadet\u2028Rook\nBell\u2029"), "Cadet Rook Bell");
    EXPECT_EQ(review_tools::review_display_paragraph("One\u2028two\u2029three"), "One\ntwo\nthree");
    EXPECT_EQ(review_tools::review_display_paragraph("Line one\nLine\u2066 two\x07"), "Line one\nLine two");
    EXPECT_EQ(review_tools::review_display_line(std::string(300, 'x')).size(), 200u);
    EXPECT_EQ(review_tools::review_display_paragraph(std::string(3000, 'x')).size(), 2000u);
    // Arabic letters run right to left by themselves and must survive: only the invisible
    // characters that steer direction are removed.
    EXPECT_EQ(review_tools::review_display_line("Arabic \u0627\u0644 text"), "Arabic \u0627\u0644 text");
}

}  // namespace
