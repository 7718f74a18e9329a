/*
 * Turns the host's option words and extension arrays into the options of a frame or the settings
 * of a session. Each option that is given uses up one array entry, so the calls to take and skip
 * must follow the array's order. Frame options start from those in force and are returned without
 * being stored, while a fullness target and the session options are written to the instance at
 * once.
 */
#include "api/options.h"

#include "api/instance.h"
#include "core/arithmetic.h"

namespace trelvideo {
namespace {

// In percent and in bits the host counts the room left, where the engine counts what is filled.
void store_fullness_target(trelVideoInstance& instance, std::int64_t fullness) {
    EncoderSettings& settings = *instance.settings;
    switch (instance.buffer_units) {
        // With 30 percent of room left the target is 70. In bits, a buffer of 1000000 with 400000
        // free gives 600000.
        case TREL_BUFFER_PERCENT: settings.CpbFullnessTarget = saturate_to_int(100 - fullness); break;
        case TREL_BUFFER_BITS: settings.CpbFullnessTarget = saturate_to_int(settings.CpbSize - fullness); break;
        case TREL_BUFFER_90KHZ: settings.CpbFullnessTarget = saturate_to_int(fullness); break;
        default: break;
    }
}

// A missing entry and a code out of range both count as a frame.
int pic_struct_from(const std::uint32_t* entry) {
    return entry && *entry < kPicStructCount ? static_cast<int>(*entry) : kPicStructFrame;
}

}  // namespace

FrameOptions parse_put_frame_options(trelVideoInstance& instance, OptionReader options) {
    FrameOptions frame = instance.frame_options;
    // The value is unused, but its entry must be consumed or each later option would read its
    // neighbour's.
    options.skip(TREL_FRAME_RESERVED);
    frame.preview_descriptor = options.take(TREL_FRAME_PREVIEW, frame.preview_descriptor);
    // These two have no fallback, so they become null unless given again and never carry over from
    // an earlier frame.
    frame.user_data_item = options.take<UserDataItem>(TREL_FRAME_USER_DATA_ITEM);
    frame.user_data_block = options.take<const UserDataBlock>(TREL_FRAME_USER_DATA_BLOCK);
    if (const auto* target = options.take<const FullnessTarget>(TREL_FRAME_FULLNESS_TARGET)) {
        store_fullness_target(instance, target->fullness);
    }
    frame.user_info = options.take(TREL_FRAME_USER_INFO, frame.user_info);
    // The sum is unsigned and wraps: 4 in force and an offset of 0xFFFFFFFF, which is -1, give 3.
    if (const auto* offset = options.take<const std::uint32_t>(TREL_FRAME_OFFSET)) frame.frame_offset += *offset;
    frame.pic_struct_code = pic_struct_from(options.take<const std::uint32_t>(TREL_FRAME_PIC_STRUCT));

    if (instance.settings->StreamType < kStreamWithSei) {
        frame.user_data_item = nullptr;
        frame.user_data_block = nullptr;
    }
    return frame;
}

bool init_multipass_options(trelVideoInstance& instance, OptionReader options) {
    const std::uint32_t mode = options.word() & TREL_INIT_MULTIPASS_MASK;
    options.skip(TREL_INIT_RESERVED);
    auto* meta_stream = options.take<OutputStream>(TREL_INIT_META_STREAM);
    // The whole field is compared, because take alone accepts any bit in common with another mode.
    const auto* range = mode == TREL_INIT_STATS_RANGE ? options.take<const StatsRange>(mode) : nullptr;
    instance.chapter_list = options.take(TREL_INIT_CHAPTERS, instance.chapter_list);

    EncoderSettings& settings = *instance.settings;
    // Fixed QP ignores the multipass options but is no failure. The chapter list has already been
    // taken over above.
    if (settings.RCMode == kFixedQp) return true;
    // A meta-data stream takes precedence over the file and the range.
    if (meta_stream) return use_meta_stream(instance, *meta_stream, mode);
    if (mode == TREL_INIT_STATS_FILE) use_statistics_file(instance);
    if (range) {  // no statistics hold 2^31 records, so a larger number means as much
        settings.StatsFirstRecord = saturate_to_int(range->first_record);
        settings.StatsRecordCount = saturate_to_int(range->record_count);
    }
    return true;
}

}  // namespace trelvideo
