/*
 * Exercises the options that a host passes as a word of flags with an array of pointers, both when
 * a session starts and with single frames. Short clips are encoded and the effect is looked for in
 * the result: picture types, header fields, text inside access units, or logged messages. Some
 * options outlast the call that brings them, such as a chapter list or a user data item, so
 * several tests follow one session through flushes, its end and a new start.
 */
#include <algorithm>
#include <array>
#include <string_view>

#include "api/chapters.h"
#include "api/small_video.h"
#include "support/ffmpeg.h"

namespace trelvideo::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Long enough to be the UUID of unregistered user data, and unlike any coded bytes.
constexpr std::string_view kFirstText = "The first message of the host";
// Neither text contains the other, so a search for one cannot hit the other.
constexpr std::string_view kSecondText = "The second message of the host";

// Fills the members that items and blocks have in common and zeroes the rest. The record only
// points at the text, which must therefore outlive it.
template <class UserData>
UserData user_data(int kind, std::string_view text) {
    UserData record{};
    record.kind = kind;
    record.size = static_cast<std::int32_t>(text.size());
    record.data = text.data();
    return record;
}

// The numbers of the pictures, in display order, whose access units hold the text.
std::vector<int> pictures_with(std::string_view text, const Encoded& encoded) {
    std::vector<int> numbers;
    int number = 0;
    for (const AccessUnit& unit : in_display_order(encoded.units)) {
        // A search of the raw bytes is enough: H.264 inserts emulation prevention bytes only after
        // two zero bytes and before a value of at most 3, and the texts have neither.
        const auto found = std::search(unit.bytes.begin(), unit.bytes.end(), text.begin(), text.end());
        if (found != unit.bytes.end()) numbers.push_back(number);
        ++number;
    }
    return numbers;
}

TEST(Options, TakeTheirEntriesInOrderEvenWhenTheyHaveNoEffect) {
    trelVideoSettings settings = small_settings();
    settings.stream_type = TREL_STREAM_SLICES_ONLY;
    auto item = user_data<UserDataItem>(TREL_USER_DATA_REGISTERED, kFirstText);
    const auto block = user_data<UserDataBlock>(TREL_USER_DATA_REGISTERED, kFirstText);
    const FullnessTarget target{0, 50};
    const UserInfoBlock info{1234, {}, TREL_TIME_27MHZ};
    // The user info stands last, so its time of 1234 arrives only if the entries before it were
    // stepped over correctly, including the reserved one and those that a slices-only stream
    // cannot carry.
    const Options options{{TREL_FRAME_RESERVED, &target},
                          {TREL_FRAME_USER_DATA_ITEM, &item},
                          {TREL_FRAME_USER_DATA_BLOCK, &block},
                          {TREL_FRAME_FULLNESS_TARGET, &target},
                          {TREL_FRAME_USER_INFO, &info}};
    const Encoded encoded = encode_with_options(settings, small_clip(1), {{0, options}});

    EXPECT_EQ(encoded.units.at(0).user_info.value().time, 1234u);
    EXPECT_THAT(pictures_with(kFirstText, encoded), IsEmpty());
    // An item that will not be written must not stay pending, or the host would wait for it in
    // vain.
    EXPECT_EQ(item.state, TREL_ITEM_IDLE);
    EXPECT_TRUE(decodes_to_reconstruction(encoded));
}

TEST(Options, DoNothingWithNullEntriesOrWithoutAnArray) {
    const trelVideoSettings settings = bit_rate_settings(TREL_PROFILE_HIGH, kWidth, kHeight, TREL_RATE_VARIABLE, 80000);
    const Clip clip = small_clip(1);
    const PackedFrame frame = pack_frame(clip[0]);
    const std::array<void*, 8> nulls{};
    // Both flag words are tried with an array of nulls and with no array at all, and each
    // combination must code the same bytes as an encode without options.
    for (const std::uint32_t init_options : {0xFFFFFFFFu, TREL_INIT_STATS_RANGE}) {
        for (void* const* entries : {nulls.data(), static_cast<void* const*>(nullptr)}) {
            Session session(settings);
            // Called directly, so that flags and array can be chosen independently of each other.
            ASSERT_EQ(trelVideoInit(session.instance(), &session.stream, init_options, entries), TREL_OK);
            ASSERT_EQ(trelVideoPutFrame(session.instance(), frame.pixels(), frame.stride, frame.width, frame.height,
                                        frame.fourcc, 0xFFFFFFFF, entries),
                      TREL_OK);
            ASSERT_EQ(session.done(), TREL_OK);
            EXPECT_EQ(session.stream.bytes, encode(settings, clip).stream);
        }
    }
}

TEST(Options, GiveAFrameItsPicStruct) {
    trelVideoSettings settings = bit_rate_settings(TREL_PROFILE_HIGH, kWidth, kHeight, TREL_RATE_VARIABLE, 80000);
    // Without B pictures the coding order is the display order, so the traced headers line up with
    // the frames.
    use_b_pictures(settings, 0);
    settings.video_pulldown_flag = TREL_PULLDOWN_BY_HOST;
    // Of these, 8 and 7 are kept, while 9, beyond the range that H.264 defines, and 1 come out as
    // 0, like the fifth frame that has no option. The options hold pointers into this array, so it
    // must live until the encode is over.
    const std::array<std::uint32_t, 4> given{8, 9, 1, 7};
    std::map<std::size_t, Options> options;
    for (std::size_t i = 0; i < given.size(); ++i) options[i] = {{TREL_FRAME_PIC_STRUCT, &given[i]}};
    const Encoded encoded = encode_with_options(settings, small_clip(5), options);

    EXPECT_THAT(trace_headers(encoded.stream).all("pic_struct"), ElementsAre(8, 0, 0, 7, 0));
    std::vector<int> repeated;
    for (const AccessUnit& unit : in_display_order(encoded.units)) repeated.push_back(unit.picture->repeated);
    EXPECT_THAT(repeated, ElementsAre(1, 0, 0, 1, 0));
}

TEST(Chapters, AreFoundInAnyOrder) {
    const ChapterMark marks[] = {{25, 7}, {10, 7}, {TREL_CHAPTERS_END, 7}, {40, 7}};
    EXPECT_EQ(frames_to_next_mark(marks, 0), 10);
    EXPECT_EQ(frames_to_next_mark(marks, 10), 0);
    // The nearest mark ahead counts, not the first listed: 25 - 11 = 14. A frame that is itself
    // marked gives 0.
    EXPECT_EQ(frames_to_next_mark(marks, 11), 14);
    // The mark at 40 stands behind the end entry and is not seen, so nothing follows frame 30.
    EXPECT_EQ(frames_to_next_mark(marks, 30), -1);
    EXPECT_EQ(frames_to_next_mark(nullptr, 0), -1);
}

TEST(Chapters, StartIntraPicturesInEverySessionUntilTheListIsWithdrawn) {
    trelVideoSettings settings = small_settings();
    settings.timestamp_offset = 100;
    const ChapterMark marks[] = {{102, 0}, {115, 0}, {TREL_CHAPTERS_END, 0}};
    Session session(settings);
    const auto types_of_a_session = [&](const Options& options) {
        // The offset counts in halves of a frame, so 20 moves the fifth frame from 104 to 114. The
        // shift lasts: the session's frames are 100 to 103, then 114, 115 and 116, which puts the
        // marks 102 and 115 on its third and sixth pictures.
        const std::int32_t ten_frames = 20;
        EXPECT_EQ(session.init(options), TREL_OK);
        session.put(small_clip(4));
        session.put(small_clip(1)[0], {{TREL_FRAME_OFFSET, &ten_frames}});
        session.put(small_clip(2));
        EXPECT_EQ(session.done(), TREL_OK);
        return unit_types(session.result().units);
    };

    const MessageLog log;
    EXPECT_EQ(types_of_a_session({{TREL_INIT_RESERVED, nullptr}, {TREL_INIT_CHAPTERS, marks}}), "IPIPPIP.");
    EXPECT_THAT(log.lines(Printer::Trace, TREL_TRACE_SCENES), Contains("H.264/AVC: New chapter started at frame 102."));
    // The list survives into a session that does not mention it; only an explicit null entry, as
    // below, withdraws it.
    EXPECT_EQ(types_of_a_session({}), "IPIPPIP.");
    EXPECT_EQ(types_of_a_session({{TREL_INIT_CHAPTERS, nullptr}}), "IPPPPPP.");
}

TEST(SceneCuts, AreTraced) {
    const MessageLog log;
    encode(fixed_qp_settings(TREL_PROFILE_HIGH, 176, 144), make_clip(Content::Cut, 176, 144, 10));
    // No chapter marks are given, so the message has to come from the pictures themselves.
    EXPECT_THAT(log.lines(Printer::Trace, TREL_TRACE_SCENES), Contains("H.264/AVC: New scene detected at frame 5."));
}

TEST(UserData, InABlockIsCopiedAndGoesWithItsOwnFrame) {
    const Clip clip = small_clip(5);
    Session session(small_settings(2));
    ASSERT_EQ(session.init(), TREL_OK);
    for (std::size_t i = 0; i < clip.size(); ++i) {
        // Both the text and the block die at the end of each round, before the session is
        // finished, so the library must have its own copy.
        const std::string text(i == 1 ? kFirstText : kSecondText);
        const auto block =
            user_data<UserDataBlock>(i == 1 ? TREL_USER_DATA_REGISTERED : TREL_USER_DATA_UNREGISTERED, text);
        ASSERT_EQ(session.put(clip[i], i % 2 == 1 ? Options{{TREL_FRAME_USER_DATA_BLOCK, &block}} : Options{}),
                  TREL_OK);
    }
    ASSERT_EQ(session.done(), TREL_OK);

    const Encoded encoded = session.result();
    EXPECT_THAT(pictures_with(kFirstText, encoded), ElementsAre(1));
    EXPECT_THAT(pictures_with(kSecondText, encoded), ElementsAre(3));
    // The first byte of registered user data is its country code, here the letter T.
    EXPECT_EQ(trace_headers(encoded.stream).find("itu_t_t35_country_code"), kFirstText[0]);
    EXPECT_TRUE(decodes_to_reconstruction(encoded));
}

TEST(UserData, InAnItemGoesOnceWithTheNextParameterSetsUnlessReplacedBefore) {
    trelVideoSettings settings = small_settings(1);
    settings.idr_interval = 4;
    settings.buffering = 1;  // all frames may be waiting before the first is coded
    auto first = user_data<UserDataItem>(TREL_USER_DATA_UNREGISTERED, kFirstText);
    auto second = user_data<UserDataItem>(TREL_USER_DATA_REGISTERED, kSecondText);
    const auto encode_with_items = [&](std::size_t first_frame, std::size_t second_frame) {
        return encode_with_options(settings, small_clip(13),
                                   {{first_frame, {{TREL_FRAME_USER_DATA_ITEM, &first}}},
                                    {second_frame, {{TREL_FRAME_USER_DATA_ITEM, &second}}}});
    };

    // Parameter sets come with frames 0, 4, 8 and 12. The item of frame 1 has to wait for frame 4,
    // while that of frame 8 goes out at once.
    const Encoded apart = encode_with_items(1, 8);
    EXPECT_THAT(pictures_with(kFirstText, apart), ElementsAre(4));
    EXPECT_THAT(pictures_with(kSecondText, apart), ElementsAre(8));
    EXPECT_EQ(first.state, TREL_ITEM_IDLE);
    EXPECT_EQ(second.state, TREL_ITEM_IDLE);

    // The second item arrives while the first is still waiting for frame 4 and takes its place.
    // The replaced one is never written, yet it must become idle.
    const Encoded close = encode_with_items(1, 2);
    EXPECT_THAT(pictures_with(kFirstText, close), IsEmpty());
    EXPECT_THAT(pictures_with(kSecondText, close), ElementsAre(4));
    EXPECT_EQ(first.state, TREL_ITEM_IDLE);
    EXPECT_EQ(second.state, TREL_ITEM_IDLE);
}

// The item of frame 1 waits for the parameter sets of the next sequence, which never comes.
TEST(UserData, InAnItemIsIdleAgainWhenTheSessionEndsBeforeItIsWritten) {
    const Clip clip = small_clip(3);
    for (const bool abort : {false, true}) {
        for (const bool flush_first : {false, true}) {
            Session session(small_settings());
            auto item = user_data<UserDataItem>(TREL_USER_DATA_REGISTERED, kFirstText);
            ASSERT_EQ(session.init(), TREL_OK);
            ASSERT_EQ(session.put(clip[0]), TREL_OK);
            ASSERT_EQ(session.put(clip[1], {{TREL_FRAME_USER_DATA_ITEM, &item}}), TREL_OK);
            ASSERT_EQ(session.put(clip[2]), TREL_OK);
            if (flush_first) {
                ASSERT_EQ(session.flush(abort), TREL_OK);
                // An ordinary flush leaves the item waiting, since the session may still reach new
                // parameter sets; an aborting one gives it up.
                EXPECT_EQ(item.state, abort ? TREL_ITEM_IDLE : TREL_ITEM_PENDING) << abort;
            }
            ASSERT_EQ(session.done(abort), TREL_OK);
            EXPECT_EQ(item.state, TREL_ITEM_IDLE) << abort << flush_first;
            EXPECT_THAT(pictures_with(kFirstText, session.result()), IsEmpty());
        }
    }
}

// The item is destroyed as soon as the library may no longer look at it; the address sanitizer sees if it does.
TEST(UserData, InAnItemIsForgottenOnceWrittenOrAborted) {
    for (const bool abort : {false, true}) {
        Session session(small_settings());
        ASSERT_EQ(session.init(), TREL_OK);
        // With a frame ahead of it, the item misses the first parameter sets and is still waiting
        // when the flush aborts. Without one, it goes out with the opening picture.
        if (abort) session.put(small_clip(1));
        auto item = std::make_unique<UserDataItem>(user_data<UserDataItem>(TREL_USER_DATA_REGISTERED, kFirstText));
        ASSERT_EQ(session.put(small_clip(1)[0], {{TREL_FRAME_USER_DATA_ITEM, item.get()}}), TREL_OK);
        ASSERT_EQ(session.put(small_clip(4)), TREL_OK);
        ASSERT_EQ(session.flush(abort), TREL_OK);
        item.reset();

        // Further frames after the item is gone give the library the occasion to touch a pointer
        // it should have dropped.
        ASSERT_EQ(session.put(small_clip(2)), TREL_OK);
        ASSERT_EQ(session.done(), TREL_OK);
        EXPECT_EQ(pictures_with(kFirstText, session.result()).size(), abort ? 0u : 1u);
    }
}

}  // namespace
}  // namespace trelvideo::test
