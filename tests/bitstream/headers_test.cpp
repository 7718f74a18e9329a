#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "bitstream/sei.h"
#include "bitstream/slice_header_writer.h"
#include "bitstream/stream_parts.h"
#include "bitstream/time_code.h"
#include "support/ffmpeg.h"
#include "trelvideo/settings.h"

namespace trelvideo::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

constexpr int kAllMessages = 0x77;
constexpr int kTimingMessages = kSeiBufferingPeriod | kSeiPictureTiming;

struct Expected {
    const char* name;
    std::vector<std::int64_t> values;
};

void expect_elements(const HeaderTrace& trace, std::initializer_list<Expected> elements) {
    for (const Expected& element : elements) EXPECT_EQ(trace.all(element.name), element.values) << element.name;
}

// The tracer does not look at slice data, so one byte stands in for it.
void append_slice(BitWriter& stream, const SliceHeader& header, NalUnitType type, int nal_ref_idc) {
    BitWriter rbsp;
    write_slice_header(rbsp, header, type, nal_ref_idc);
    put_bits(rbsp, 8, 0xFF);
    bitwriter_rbsp_trailing_bits(rbsp);
    write_nal_unit(rbsp, stream, type, nal_ref_idc, 0, true);
}

TEST(ParameterSets, CarryScalingListsAsDifferencesInZigzagOrder) {
    EncoderParams params = small_stream_params();
    params.sps.profile_idc = kProfileHigh;
    params.sps.seq_scaling_matrix_present_flag = params.pps.pic_scaling_matrix_present_flag = true;
    ScalingList list{.present = true};
    list.values.fill(16);
    list.values[8] = 250;  // the third of the 8x8 scan, the fourth of the 4x4 scan
    params.sps.scaling_matrix[0] = {.present = true, .use_default = true};
    params.sps.scaling_matrix[7] = params.pps.scaling_matrix[5] = list;
    params.pps.transform_8x8_mode_flag = false;
    params.pps.second_chroma_qp_index_offset = -3;

    BitWriter stream;
    append_parameter_sets(stream, params);
    expect_elements(trace_headers(bitwriter_bytes(stream)), {{"delta_scale[0]", {-8, 8, 8}},
                                                             {"delta_scale[2]", {-22, 0}},
                                                             {"delta_scale[3]", {22, -22}},
                                                             {"delta_scale[63]", {0}},
                                                             {"second_chroma_qp_index_offset", {-3}}});
}

TEST(SliceHeader, CarriesReorderingAndWeightsOfBothListsInAField) {
    EncoderParams params = small_stream_params();
    params.sps.frame_mbs_only_flag = false;
    params.pps.pic_order_present_flag = true;
    params.pps.entropy_coding_mode_flag = true;
    params.pps.weighted_bipred_idc = 1;
    SliceHeader header = whole_picture_header(params, SliceType::B, 16 + 3, 256 + 5);
    header.field_pic_flag = header.bottom_field_flag = header.num_ref_idx_active_override_flag = true;
    header.num_ref_idx_active_minus1 = {1, 0};
    header.reordering[0] = {true, {{{0, 2}, {1, 0}}}};
    header.reordering[1] = {true, {{{1, 4}}}};
    header.weights[0][1] = {true, 30, -7, true, {1, 1}, {2, -3}};
    header.weights[1][0].luma_weight_flag = true;
    header.slice_qp_delta = -4;
    header.disable_deblocking_filter_idc = kDeblockInsideSlices;
    header.slice_beta_offset_div2 = -6;

    BitWriter stream;
    append_parameter_sets(stream, params);
    append_slice(stream, whole_picture_header(params, SliceType::I, 0, 0), NalUnitType::IdrSlice, kNalRefHighest);
    append_slice(stream, header, NalUnitType::Slice, kNalRefNone);
    expect_elements(trace_headers(bitwriter_bytes(stream)), {{"slice_type", {7, 6}},
                                                             {"frame_num", {0, 3}},
                                                             {"pic_order_cnt_lsb", {0, 5}},
                                                             {"delta_pic_order_cnt_bottom", {1}},
                                                             {"modification_of_pic_nums_idc", {0, 1, 3, 1, 3}},
                                                             {"abs_diff_pic_num_minus1", {2, 0, 4}},
                                                             {"luma_offset_l0[1]", {-7}},
                                                             {"chroma_offset_l0[1][1]", {-3}},
                                                             {"luma_weight_l1[0]", {32}},
                                                             {"slice_qp_delta", {0, -4}},
                                                             {"slice_beta_offset_div2", {-6}}});
}

// An IDR frame in a stream with both HRDs, in which every message is enabled.
class Sei : public testing::Test {
protected:
    Sei() {
        params.settings.SEIMask = kAllMessages;
        vui.nal_hrd_parameters_present_flag = vui.vcl_hrd_parameters_present_flag = true;
        vui.nal_hrd.bit_rate_value = vui.nal_hrd.cpb_size_value = 70000;
        vui.vcl_hrd = vui.nal_hrd;
        vui.pic_struct_present_flag = true;
        picture.flags = kPictureFrame | kPictureIdr;
        picture.input = &input;
    }

    Bytes written(int request, const Bytes& user_data = {}) const {
        BitWriter rbsp;
        BitWriter out;
        write_sei_nal(rbsp, out, picture, params, request, user_data);
        return bytes_of(out);
    }

    HeaderTrace traced(int request, const Bytes& user_data = {}) const {
        BitWriter stream;
        append_parameter_sets(stream, params);
        bitwriter_append(stream, written(request, user_data));
        append_slice(stream, whole_picture_header(params, SliceType::I, 0, 0), NalUnitType::IdrSlice, kNalRefHighest);
        return trace_headers(bitwriter_bytes(stream));
    }

    EncoderParams params = small_stream_params();
    VuiParams& vui = params.sps.vui;
    InputPicture input;
    CodingPicture picture;
};

TEST_F(Sei, EveryKindIsReadBackFromOneNalUnitOrOneEach) {
    params.settings.VideoType = TREL_PRESET_HD_DVD;
    params.luma_geometry.width = 544;
    picture.initial_cpb_removal_delay = 45000;
    picture.cpb_removal_delay = (1 << 18) + 6;
    picture.dpb_output_delay = (1 << 20) + 2;
    Bytes user_data(300, 0);
    user_data.front() = 0xB5;
    user_data.back() = 0x42;

    for (const bool single : {false, true}) {
        params.settings.WriteSingleSEI = single;
        const HeaderTrace trace = traced(kAllMessages, user_data);
        EXPECT_THAT(trace.all("nal_unit_type"), testing::Contains(6).Times(single ? 6 : 1));
        expect_elements(trace, {{"last_payload_type_byte", {0, 1, 2, 4, 5, 6}},
                                {"last_payload_size_byte", {17, 6, 12, 45, 45, 1}},
                                {"initial_cpb_removal_delay[0]", {45000, 45000}},
                                {"cpb_removal_delay", {6}},
                                {"dpb_output_delay", {2}},
                                {"clock_timestamp_flag[0]", {0}},
                                {"pan_scan_rect_id", {0x44564432}},
                                {"pan_scan_rect_left_offset[0]", {32}},
                                {"pan_scan_rect_right_offset[0]", {-32}},
                                {"itu_t_t35_country_code", {0xB5}},
                                {"uuid_iso_iec_11578[0]", {0xB5}},
                                {"user_data_payload_byte[283]", {0x42}},
                                {"recovery_frame_cnt", {0}}});
    }
}

TEST_F(Sei, ClockTimestampsAreReadBackWithAndWithoutAnHrd) {
    params.settings.WriteTS = 1;
    params.settings.PicTimeOffset = 50 * 3600;
    input.time_offset = 50 * 62;
    picture.presentation_time = 7;
    picture.pic_struct = kPicStructTopBottomTop;
    for (const bool hrd : {true, false}) {
        vui.nal_hrd_parameters_present_flag = vui.vcl_hrd_parameters_present_flag = hrd;
        expect_elements(traced(kSeiPictureTiming), {{"num_units_in_tick", {1000}},
                                                    {"time_scale", {50000}},
                                                    {"pic_struct", {5}},
                                                    {"hours_value", {1, 1, 1}},
                                                    {"minutes_value", {1, 1, 1}},
                                                    {"seconds_value", {2, 2, 2}},
                                                    {"n_frames", {3, 3, 3}},
                                                    {"time_offset", {1000, 1000, 1000}}});
    }
    picture.pic_struct = kPicStructBottomField;
    expect_elements(traced(kSeiPictureTiming), {{"pic_struct", {2}}, {"n_frames", {3}}});
}

TEST_F(Sei, TimingMessagesAreWrittenOnlyWhereTheyMeanSomething) {
    EXPECT_THAT(written(kSeiBufferingPeriod), testing::Not(IsEmpty()));
    picture.flags = kPictureFrame;
    EXPECT_THAT(written(kSeiBufferingPeriod), IsEmpty());

    picture.flags |= kPictureIdr;
    params.sps.vui_parameters_present_flag = false;
    EXPECT_THAT(written(kTimingMessages), IsEmpty());

    params.sps.vui_parameters_present_flag = true;
    vui.nal_hrd_parameters_present_flag = vui.vcl_hrd_parameters_present_flag = false;
    EXPECT_THAT(written(kTimingMessages), ElementsAre(0, 0, 0, 1, 6, 1, 1, 0x04, 0x80));
    vui.pic_struct_present_flag = false;
    EXPECT_THAT(written(kTimingMessages), IsEmpty());

    params.settings.SEIMask = kTimingMessages;
    EXPECT_THAT(written(kSeiPanScan | kSeiRecoveryPoint), IsEmpty());
}

TEST_F(Sei, UserDataIsTheHostsBytesAtAnyLength) {
    params.settings.AnnexB = 0;
    EXPECT_THAT(written(kSeiUserDataRegistered, {0xFF}), ElementsAre(6, 4, 1, 0xFF, 0x80));
    EXPECT_THAT(written(kSeiUserDataUnregistered, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}),
                ElementsAre(6, 5, 16, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0xFF, 0xFF, 0x80));

    const Bytes data(255 * 4000, 7);
    Bytes expected = {6, 4};
    expected.insert(expected.end(), 4000, 0xFF);
    expected.push_back(0);
    expected.insert(expected.end(), data.begin(), data.end());
    expected.push_back(0x80);
    EXPECT_TRUE(written(kSeiUserDataRegistered, data) == expected);
}

TEST(TimeCode, LabelsFieldCounts) {
    constexpr auto kPlain = CountingType::NoDropping;
    constexpr auto kDrop = CountingType::DropTwoEachMinute;
    const struct {
        std::int64_t fields;
        int tick;
        unsigned time_scale;
        bool ntsc;
        TimeCode expected;
    } cases[] = {
        {101, 1, 50, true, {kPlain, false, 0, 0, 2, 0, 1000}},
        {-3, 1, 50, false, {kPlain, false, 0, 0, 0, 0, 0}},
        {50 * 3600 * 25 + 48, 1, 50, false, {kPlain, false, 1, 0, 0, 24, 0}},
        {3600, 1001, 60000, false, {kPlain, false, 0, 1, 0, 0, 0}},
        {4, 5, 2, false, {kPlain, false, 0, 0, 10, 0, 0}},
        {3599, 1001, 60000, true, {kDrop, false, 0, 0, 59, 29, 1001}},
        {3600, 1001, 60000, true, {kDrop, true, 0, 1, 0, 2, 0}},
        {2 * 17981, 450451, 27000000, true, {kDrop, false, 0, 9, 59, 29, 0}},
        {2 * 17982 * 7, 450450, 27000000, true, {kDrop, false, 1, 10, 0, 0, 0}},
    };
    for (const auto& test : cases) {
        VuiParams vui;
        vui.num_units_in_tick = test.tick;
        vui.time_scale = test.time_scale;
        EXPECT_EQ(time_code_at(test.fields, vui, test.ntsc), test.expected) << test.fields;
    }
}

}  // namespace
}  // namespace trelvideo::test
