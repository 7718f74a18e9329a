/*
 * Checks how the queue turns frames in display order into pictures in coding order, with their
 * types, numbers and timing. gop_queue_put_frame takes a frame, gop_get_next_picture hands out a
 * picture, and gop_picture_done gives it back. The fixture runs this cycle as frames are put and
 * collects the pictures. A look-ahead withholds frames until later ones arrive, so a flush is
 * needed to code the last of them, while a reset drops them. Expected results are written out as
 * short strings or lists in coding order.
 */
#include "engine/gop/gop_queue.h"

#include <gmock/gmock.h>

#include <string>
#include <thread>

#include "engine/pipeline_fixture.h"

namespace trelvideo {
namespace {

using testing::ElementsAre;

// Each picture as its type and frame number: X is an IDR picture, B a reference and b another B picture.
std::string coding_order(const std::vector<CodingPicture>& pictures) {
    std::string text;
    for (const CodingPicture& picture : pictures) {
        if (!text.empty()) text += ' ';
        // The type's value is the index, so the letters must keep to the order I, P, B, ReferenceB
        // of the enumeration.
        text += picture.is_idr() ? 'X' : "IPbB"[static_cast<int>(picture.type)];
        text += std::to_string(picture.display_ordinal / 2);
    }
    return text;
}

std::vector<int> values_of(const std::vector<CodingPicture>& pictures, int CodingPicture::*field) {
    std::vector<int> values;
    for (const CodingPicture& picture : pictures) values.push_back(picture.*field);
    return values;
}

std::vector<CodingPicture> pictures_of(const SettingsChange& change, int frames) {
    QueueFixture stream(params_with(change));
    stream.put_flat_frames(frames);
    stream.flush();
    return stream.pictures;
}

TEST(GopQueue, OrdersThePicturesOfEachStructure) {
    const struct {
        int b_count, b_reference, pyramid, intra_period, idr_period, interlacing, frames;
        const char* order;
    } cases[] = {
        {0, 0, 0, 3, 2, kProgressive, 7, "X0 P1 P2 I3 P4 P5 X6"},
        {2, 0, 0, 300, 1, kProgressive, 9, "X0 P3 b1 b2 P6 b4 b5 P8 b7"},
        {2, 1, 0, 300, 1, kProgressive, 4, "X0 P3 B1 B2"},
        {3, 1, 1, 300, 1, kProgressive, 8, "X0 P4 B2 b1 b3 P7 b5 b6"},
        {2, 0, 0, 6, 1, kProgressive, 8, "X0 P3 b1 b2 P5 b4 X6 P7"},
        {2, 0, 0, 6, 0, kProgressive, 8, "X0 P3 b1 b2 I6 b4 b5 P7"},
        {1, 0, 0, 4, 0, kFieldPictures, 5, "X0 P0 P2 P2 b1 b1 I4 P4 b3 b3"},
        {0, 0, 0, 1, 1, kFieldPictures, 2, "X0 I0 X1 I1"},
        {2, 0, 0, 300, 1, kProgressive, 0, ""},
    };
    for (const auto& c : cases) {
        const auto structure = [&](EncoderSettings& s) {
            s.BFramesCount = c.b_count;
            s.BFramesReference = c.b_reference;
            s.PyramidCoding = c.pyramid;
            s.MaxIntraPeriod = c.intra_period;
            s.IDRPeriod = c.idr_period;
            s.InterlaceMode = c.interlacing;
        };
        EXPECT_EQ(coding_order(pictures_of(structure, c.frames)), c.order);
    }
}

TEST(GopQueue, HeedsHintsAndChapters) {
    using enum TypeHint;
    using enum PictureType;
    EncoderSettings settings;
    settings.BFramesCount = 3;
    settings.MinIntraPeriod = 10;
    settings.AdaptiveB = 1;
    const struct {
        int since_i, since_anchor;
        TypeHint hint;
        int chapter_distance;
        PictureType candidate, type;
    } cases[] = {
        {10, 1, SceneCut, -1, B, I},      {9, 1, SceneCut, -1, B, B}, {1, 1, Chapter, 0, B, I},
        {5, 1, Fade, -1, B, B},           {5, 2, Fade, -1, B, P},     {5, 1, WeakPrediction, -1, B, P},
        {5, 1, BeforeSceneCut, -1, B, P}, {200, 1, None, 150, B, I},  {200, 1, None, 100, B, B},
        {200, 1, None, 201, B, B},        {5, 1, None, -1, I, I},     {5, 1, None, -1, P, P},
        {5, 4, None, -1, ReferenceB, P},
    };
    for (const auto& c : cases) {
        InputPicture frame;
        frame.type_hint = c.hint;
        frame.chapter_distance = c.chapter_distance;
        const GopPosition position = {1, -c.since_i, -c.since_anchor};
        EXPECT_EQ(decide_picture_type(settings, position, frame, c.candidate), c.type) << "case " << &c - cases;
    }
}

TEST(GopQueue, NumbersAndPlacesFields) {
    QueueFixture stream(params_with([](EncoderSettings& s) {
        s.InterlaceMode = kFieldPictures;
        s.TopFieldFirst = 0;
        s.MaxIntraPeriod = 3;
    }));
    // Rows are painted 0 for the top field and 1 for the bottom, so the first sample shows whether
    // src_luma starts one row down for a bottom field.
    stream.code = [](CodingPicture& picture) {
        EXPECT_EQ(picture.is_bottom_field(), picture.is_first_field());
        EXPECT_EQ(picture.src_luma[0], picture.is_bottom_field() ? 1 : 0);
    };
    for (int i = 0; i < 4; ++i) stream.put([](int, int y) { return y % 2; });
    stream.flush();

    // Frames are coded in the order 0, 2, 1, 3, two fields each. Order counts follow the display,
    // with the lower one for the first field, and the IDR at frame 3 restarts them and frame_num.
    // Frame 1, a B picture, takes frame_num 2, one past the reference coded before it.
    EXPECT_THAT(values_of(stream.pictures, &CodingPicture::poc), ElementsAre(0, 1, 4, 5, 2, 3, 0, 1));
    EXPECT_THAT(values_of(stream.pictures, &CodingPicture::frame_num), ElementsAre(0, 0, 1, 1, 2, 2, 0, 0));
    EXPECT_THAT(values_of(stream.pictures, &CodingPicture::coding_ordinal), ElementsAre(0, 1, 2, 3, 4, 5, 6, 7));
    EXPECT_THAT(values_of(stream.pictures, &CodingPicture::pic_struct), ElementsAre(2, 1, 2, 1, 2, 1, 2, 1));
    EXPECT_EQ(stream.pictures[6].idr_pic_id, 1);
}

TEST(GopQueue, FollowsThePulldownPatterns) {
    // With kPulldown23 and the top field first, frames last 2, 3, 2 and 3 fields, and each frame
    // of three flips the parity that the next one starts with: 3, 5, 4, 6. PicNumOffset counts
    // fields, so 6 moves the pattern on by three frames, to its fourth entry. From the host, 1 and
    // 2, which name single fields, become 0.
    const struct {
        int mode, top_first, offset;
        std::array<int, 4> pic_structs;
    } cases[] = {
        {kPulldown23, 1, 0, {3, 5, 4, 6}},       {kPulldown23, 0, 0, {4, 6, 3, 5}},
        {kPulldown32, 1, 0, {5, 4, 6, 3}},       {kPulldown32, 0, 0, {6, 3, 5, 4}},
        {kPulldown23, 1, 6, {6, 3, 5, 4}},       {kPulldownFrames23, 1, 0, {7, 8, 7, 8}},
        {kPulldownFrames32, 1, 0, {8, 7, 8, 7}}, {kPulldownByHost, 1, 0, {0, 0, 0, 3}},
    };
    for (const auto& c : cases) {
        EncoderSettings settings;
        settings.PulldownMode = c.mode;
        settings.TopFieldFirst = c.top_first;
        settings.PicNumOffset = c.offset;
        std::array<int, 4> pic_structs;
        InputPicture frame;
        for (int i = 0; i < 4; ++i) {
            frame.display_number = frame.pic_struct = i;
            pic_structs[i] = pic_struct_for_frame(settings, frame);
        }
        EXPECT_EQ(pic_structs, c.pic_structs) << "case " << &c - cases;
    }
}

// Follows the timing messages as a decoder does: pictures leave the buffer one after the other, and each is shown at
// its presentation time plus one delay for all.
void expect_steady_output(const std::vector<CodingPicture>& pictures, int first_removal, int delay) {
    // Removal delays count from the removal of the last IDR picture, and those of an IDR picture
    // itself from the one before it.
    int period_start = 0;
    int next_removal = first_removal;
    // One less than the first removal, so that the two bounds below force the first picture to
    // leave at exactly first_removal.
    int last_removal = first_removal - 1;
    for (const CodingPicture& picture : pictures) {
        const int removal = period_start + picture.cpb_removal_delay;
        EXPECT_GT(removal, last_removal);
        EXPECT_LE(removal, next_removal);
        EXPECT_GE(picture.dpb_output_delay, 0);
        EXPECT_EQ(removal + picture.dpb_output_delay, first_removal + picture.presentation_time + delay);
        last_removal = removal;
        next_removal = period_start + picture.next_removal_delay;
        // Must come after next_removal is set, because the IDR picture's own next_removal_delay
        // still counts from the previous start.
        if (picture.is_idr()) period_start = removal;
    }
}

TEST(GopQueue, SignalsSteadyOutputTimes) {
    // The first five delays are the reordering depth in frames times the longest frame. Plain B
    // pictures need one frame of 2, the pyramid two, hence 4. kPulldown23 stretches a frame to 3,
    // and kPulldownFrames32 to 6, which gives 2 x 6 = 12.
    const struct {
        int b_count, pyramid, pulldown, interlacing, video_type, delay;
    } cases[] = {
        {0, 0, kPulldownNone, kProgressive, 2, 0},      {2, 0, kPulldownNone, kFieldPictures, 2, 2},
        {3, 1, kPulldownNone, kProgressive, 2, 4},      {1, 0, kPulldown23, kProgressive, 2, 3},
        {3, 1, kPulldownFrames32, kProgressive, 2, 12}, {3, 1, kPulldown32, kProgressive, 9, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(&c - cases);
        const auto timing = [&](EncoderSettings& s) {
            s.BFramesCount = c.b_count;
            s.BFramesReference = s.PyramidCoding = c.pyramid;
            s.PulldownMode = c.pulldown;
            s.InterlaceMode = c.interlacing;
            s.VideoType = c.video_type;
            s.MaxIntraPeriod = 11;
            s.CpbRemovalDelay = 7;
        };
        expect_steady_output(pictures_of(timing, 30), 7, c.delay);
    }
}

TEST(GopQueue, StartsAnewAfterAFlushAndAfterAnAbort) {
    QueueFixture stream(params_with([](EncoderSettings& s) { s.IDRPeriod = 0; }));
    stream.put_flat_frames(2);
    EXPECT_FALSE(gop_drain_state(stream.queue).draining);
    stream.flush();
    EXPECT_TRUE(gop_drain_state(stream.queue).draining);
    stream.put_flat_frames(5);
    EXPECT_FALSE(gop_drain_state(stream.queue).draining);
    // Drops frames 5 and 6, which were still withheld, and restarts the numbers at 0, whereas the
    // flush let them run on to 2. Presentation times run on in both cases, as the steady output
    // below requires.
    gop_queue_reset(stream.queue);
    stream.put_flat_frames(3);
    stream.flush();

    EXPECT_EQ(coding_order(stream.pictures), "X0 P1 X2 P4 b3 X0 P2 b1");
    expect_steady_output(stream.pictures, 0, 2);
}

// Without "Buffering" the pool holds a group and the frame that the look-ahead withholds, and no more.
TEST(GopQueue, RefusesAFrameOnlyWhileAPictureCanBeCoded) {
    for (const int b_count : {0, 3}) {
        QueueFixture stream(params_with([&](EncoderSettings& s) { s.BFramesCount = b_count; }));
        // Three B pictures need 5 records: a group of 4 frames and one for the look-ahead.
        EXPECT_EQ(stream.queue.pool.records.size(), b_count + 2);
        const PaintedFrame frame(64, 64, flat_luma(128));
        for (int coded = 0; coded < 10; ++coded) {
            while (gop_queue_put_frame(stream.queue, frame.submission())) continue;
            const CodingPicture* picture = gop_get_next_picture(stream.queue);
            ASSERT_NE(picture, nullptr);
            gop_picture_done(stream.queue, *picture, {});
        }
        EXPECT_EQ(gop_drain_state(stream.queue).pictures_left, b_count + 1);
    }
}

TEST(GopQueue, HandsOutTheSamePicturesWhileAnotherThreadPutsFrames) {
    constexpr int kFrames = 60;
    const EncoderParams params = params_with([](EncoderSettings& s) { s.AdaptiveB = 1; }, 64, 128);
    // The seed changes at frames 7 and 8, then at 14 and 16, so cuts fall at varying distances and
    // the adaptive choice has something to decide.
    const auto frame = [](int number) { return PaintedFrame(64, 128, noise_luma(number / 7 + number / 8)); };
    QueueFixture alone(params);
    for (int i = 0; i < kFrames; ++i) alone.put(frame(i).submission());

    QueueFixture shared(params);
    std::thread host([&] {
        for (int i = 0; i < kFrames; ++i) {
            while (!gop_queue_put_frame(shared.queue, frame(i).submission())) std::this_thread::yield();
        }
    });
    // Neither queue is flushed, so both end with the same frames withheld, and the first run's
    // count tells when the second is complete. A null picture here means that the host has not put
    // enough yet.
    while (shared.pictures.size() < alone.pictures.size()) {
        const CodingPicture* picture = gop_get_next_picture(shared.queue);
        if (!picture) continue;
        shared.pictures.push_back(*picture);
        gop_picture_done(shared.queue, *picture, {});
    }
    host.join();
    EXPECT_EQ(coding_order(shared.pictures), coding_order(alone.pictures));
}

TEST(GopQueue, KeepsTheHostsItemUntilAPictureHasWrittenIt) {
    QueueFixture stream(params_with([](EncoderSettings& s) { s.MaxIntraPeriod = 4; }));
    std::vector<std::pair<int, const UserDataItem*>> written;
    stream.code = [&](CodingPicture& picture) {
        const UserDataItem* item = picture.is_idr() ? gop_claim_host_user_data(stream.queue, picture) : nullptr;
        if (item) written.emplace_back(picture.display_ordinal / 2, item);
        gop_host_user_data_delivered(stream.queue);
    };
    const char text[] = "item";
    std::array<UserDataItem, 4> items;
    items.fill({TREL_USER_DATA_REGISTERED, sizeof text, text, TREL_ITEM_IDLE});
    // IDR pictures fall on frames 0, 4, 8 and 12. The item of frame 1 is replaced by that of frame
    // 2, which goes out with frame 4, and the item of frame 5 goes out with 8. The one of frame 13
    // would wait for frame 16, but only 15 frames are put, so it is still pending when the reset
    // drops it.
    const std::array<UserDataItem*, 15> attached = {nullptr,   &items[0], &items[1], nullptr,  nullptr,
                                                    &items[2], nullptr,   nullptr,   nullptr,  nullptr,
                                                    nullptr,   nullptr,   nullptr,   &items[3]};
    const PaintedFrame frame(64, 64, flat_luma(128));
    for (UserDataItem* item : attached) {
        FrameSubmission submission = frame.submission();
        submission.user_data_item = item;
        stream.put(submission);
    }
    EXPECT_EQ(items[3].state, TREL_ITEM_PENDING);
    gop_queue_reset(stream.queue);
    stream.put_flat_frames(20);

    EXPECT_THAT(written, ElementsAre(testing::Pair(4, &items[1]), testing::Pair(8, &items[2])));
    // Written, replaced or dropped, each is the host's again.
    for (const UserDataItem& item : items) EXPECT_EQ(item.state, TREL_ITEM_IDLE);
}

}  // namespace
}  // namespace trelvideo
