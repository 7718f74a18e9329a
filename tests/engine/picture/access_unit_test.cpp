/*
 * Checks which NAL units and SEI messages the engine writes into each access unit, and in what
 * order. layout_with sends a few small frames through an EngineHost, flushes it and ends the
 * stream; layout_of then parses the recorded bytes back into one line of text per access unit,
 * which the tests compare with the layout they expect. User data items belong to the host and are
 * followed by their state, so each run works on its own copy of kItem. The last test leaves the
 * engine out and measures the filler alone.
 */
#include "engine/picture/access_unit.h"

#include <gmock/gmock.h>

#include <map>
#include <string>

#include "engine/engine_host.h"
#include "engine/pipeline_fixture.h"
#include "support/ffmpeg.h"

namespace trelvideo::test {
namespace {

using S = EncoderSettings;

// Looked up with at(), so a NAL unit type that isn't listed throws instead of passing unseen.
const std::map<std::int64_t, std::string> kNalNames = {{1, "slice"}, {5, "IDR"}, {6, "SEI"},  {7, "SPS"},
                                                       {8, "PPS"},   {9, "AUD"}, {10, "EOS"}, {12, "filler"}};
const std::map<std::int64_t, std::string> kMessageNames = {
    {0, "buffering"}, {1, "timing"}, {2, "pan"}, {4, "item"}, {5, "block"}};

// A line for each access unit, which must begin with a delimiter. A NAL unit's name is followed by its nal_ref_idc,
// unless that is 0, and by its SEI messages.
std::vector<std::string> layout_of(const Bytes& stream) {
    // The elements arrive in bitstream order: nal_ref_idc stands before nal_unit_type in the NAL
    // header, so it's held until the name is known, and payload types follow the SEI unit they're
    // appended to. Text is added to units.back(), which exists only once a delimiter has opened
    // the first line.
    std::vector<std::string> units;
    std::string ref_idc;
    for (const auto& [name, value] : trace_headers(stream).elements) {
        if (name == "nal_ref_idc") ref_idc = value == 0 ? "" : std::to_string(value);
        if (name == "last_payload_type_byte") units.back().append(":").append(kMessageNames.at(value));
        if (name != "nal_unit_type") continue;
        if (kNalNames.at(value) == "AUD") {
            units.push_back("AUD" + ref_idc);
        } else {
            units.back().append(" ").append(kNalNames.at(value)).append(ref_idc);
        }
    }
    return units;
}

const UserDataItem kItem = {TREL_USER_DATA_REGISTERED, 4, "item", TREL_ITEM_IDLE};
const UserDataBlock kBlock = {TREL_USER_DATA_UNREGISTERED, 5, "block"};

// Frames that become I, B, I, with an HRD. The first brings a block of user data, and frame `item_frame` the item.
std::vector<std::string> layout_with(const EngineChanges& changes, int item_frame, int frames = 3) {
    const EncoderSettings settings = engine_settings({{&S::RCMode, kVariableBitRate},
                                                      {&S::MaxIntraPeriod, 2},
                                                      {&S::IDRPeriod, 0},
                                                      {&S::WriteAUD, 1},
                                                      {&S::WriteEOS, 1}});
    // The engine gets a pointer to the item and updates its state, so it needs a copy that can
    // change and that lives until the stream has ended.
    UserDataItem item = kItem;
    EngineHost host(changed(settings, changes), 32, 32);
    for (int i = 0; i < frames; ++i) {
        host.put(make_frame(Content::Motion, 32, 32, i, frames), i == item_frame ? &item : nullptr,
                 i == 0 ? &kBlock : nullptr);
    }
    // Flushing codes the frames still waiting for reordering; the end of sequence NAL unit belongs
    // behind the last of them.
    EXPECT_EQ(host.engine->flush(), kOk);
    EXPECT_EQ(host.engine->end_of_stream(), kOk);
    return layout_of(host.recorder.result().stream);
}

TEST(AccessUnits, HoldTheirNalUnitsAndMessagesInOrder) {
    constexpr int kNoItem = -1;
    const EngineChange sps_at_intra = {&S::WriteSPS, kRepeatAtIntra};
    const EngineChange pps_at_intra = {&S::WritePPS, kRepeatAtIntra};
    // The layout shared by both HD DVD presets: pan messages and filler in each access unit, a PPS
    // that isn't dropped for later pictures, and the buffering message with the item ahead of the
    // PPS.
    const std::vector<std::string> disc = {
        "AUD SPS3 SEI:buffering:item PPS3 SEI:timing:pan:block IDR3 filler",
        "AUD SPS3 PPS3 SEI:timing:pan slice2 filler",
        "AUD PPS3 SEI:timing:pan slice filler EOS",
    };
    // Units are in coding order, so the second line is the third frame, a reference with
    // nal_ref_idc 2, and the B picture comes last. An item put with frame 1, the B picture,
    // therefore leaves in the second unit, the next to be coded. At a fixed QP there is no HRD and
    // the buffering and timing messages disappear.
    const struct {
        EngineChanges changes;
        int item_frame;
        std::vector<std::string> units;
    } cases[] = {
        {{},
         kNoItem,
         {"AUD SPS3 PPS3 SEI:buffering:timing:block IDR3", "AUD SEI:timing slice2", "AUD SEI:timing slice EOS"}},
        {{{&S::SliceArgument, 2}},
         0,
         {"AUD SPS3 SEI:buffering:item PPS3 SEI:timing:block IDR3 IDR3", "AUD SEI:timing slice2 slice2",
          "AUD SEI:timing slice slice EOS"}},
        {{sps_at_intra, pps_at_intra, {&S::WriteSingleSEI, 1}},
         1,
         {"AUD SPS3 PPS3 SEI:buffering SEI:timing SEI:block IDR3", "AUD SPS3 SEI:item PPS3 SEI:timing slice2",
          "AUD SEI:timing slice EOS"}},
        {{{&S::RCMode, kFixedQp}}, 0, {"AUD SPS3 SEI:item PPS3 SEI:block IDR3", "AUD slice2", "AUD slice EOS"}},
        {{sps_at_intra, {&S::VideoType, TREL_PRESET_HD_DVD}}, 0, disc},
        {{sps_at_intra, {&S::VideoType, TREL_PRESET_HD_DVD_AND_BD_MV}}, 0, disc},
    };
    for (const auto& c : cases) EXPECT_EQ(layout_with(c.changes, c.item_frame), c.units) << "case " << &c - cases;
}

// One frame makes two access units. Parameter sets, item and block stay with the first field,
// while the timing message is written for both.
TEST(AccessUnits, OfASecondFieldRepeatNothingOfTheFrame) {
    EXPECT_THAT(
        layout_with({{&S::InterlaceMode, kFieldPictures}}, 0, 1),
        testing::ElementsAre("AUD SPS3 SEI:buffering:item PPS3 SEI:timing:block IDR3", "AUD SEI:timing slice2 EOS"));
}

TEST(AccessUnits, WithoutMessagesLeaveTheHostsItemPending) {
    UserDataItem item = kItem;
    EngineHost host(engine_settings({{&S::StreamType, kStreamSlicesOnly}}), 16, 16);
    host.put(Frame(16, 16), &item);
    ASSERT_EQ(host.engine->flush(), kOk);
    // The item was idle when it was put: pending means that the engine accepted it but had no
    // message to send it in.
    EXPECT_EQ(item.state, TREL_ITEM_PENDING);
}

TEST(AccessUnits, GrowByExactlyTheFillerAskedFor) {
    const EncoderParams params = params_with([](S&) {});
    // The smallest filler NAL unit has a three-byte start code, a header byte and a trailing byte,
    // so counts below five can't be met by one and still have to come out exactly.
    for (int bytes = 0; bytes <= 7; ++bytes) {
        trelvideo::AccessUnit unit(params);
        append_filler(unit, bytes);
        EXPECT_EQ(std::ssize(bitwriter_bytes(unit.au_writer)), bytes);
    }
}

}  // namespace
}  // namespace trelvideo::test
