// A second pass on damaged statistics. They start as those of a real first pass, since random bytes would hardly ever
// pass for a header and records.

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "engine/rate/multipass_stats.h"
#include "host_memory.h"
#include "input.h"
#include "require.h"
#include "support/session.h"
#include "support/settings.h"
#include "support/temporary_directory.h"

namespace trelvideo::fuzz {
namespace {

using test::Bytes;
using Record = MultipassStatsRecord;

constexpr int kSide = 32;
constexpr int kFrames = 10;
constexpr std::size_t kHeaderSize = 8;
constexpr std::size_t kMaxRecords = 400;  // more than the plan looks ahead

// One way of coding the first pass. The defaults let a row of kStructures leave out its last
// members.
struct Structure {
    int rate_mode;
    int interlace_mode;
    int b_pictures;
    test::BPictures b_structure = test::BPictures::Plain;
    int pulldown = TREL_PULLDOWN_NONE;
};

// make_first_passes codes the clip once for each row, in this order. Once an input is used up,
// one_of takes the first.
constexpr auto kStructures = std::to_array<Structure>({
    {TREL_RATE_VARIABLE, TREL_INTERLACE_PROGRESSIVE, 0},
    {TREL_RATE_CONSTANT, TREL_INTERLACE_PROGRESSIVE, 3, test::BPictures::Pyramid},
    {TREL_RATE_VARIABLE, TREL_INTERLACE_PROGRESSIVE, 2, test::BPictures::References, TREL_PULLDOWN_FRAMES_23},
    {TREL_RATE_CONSTANT, TREL_INTERLACE_FIELDS, 1},
    {TREL_RATE_VARIABLE, TREL_INTERLACE_MBAFF, 2, test::BPictures::Plain, TREL_PULLDOWN_32},
});

// The header is kept apart so that records can be swapped, erased or repeated whole while it stays
// intact in front.
struct FirstPass {
    trelVideoSettings settings;
    Bytes header;
    std::vector<Record> records;
};

// Built on first use and shared by the first passes and by code_frames, so both passes see the
// same pictures.
const test::Clip& clip() {
    static const test::Clip frames = test::make_clip(test::Content::Cut, kSide, kSide, kFrames);
    return frames;
}

// Quick decisions, as the statistics reach nothing below the picture.
trelVideoSettings settings_for(const Structure& structure) {
    trelVideoSettings settings = test::bit_rate_settings(TREL_PROFILE_MAIN, kSide, kSide, structure.rate_mode, 40000);
    test::use_b_pictures(settings, structure.b_pictures, structure.b_structure);
    settings.interlace_mode = structure.interlace_mode;
    settings.video_pulldown_flag = structure.pulldown;
    settings.frame_rate = 30;
    settings.rd_optimization = settings.fast_sub_block_me = 0;
    settings.inter_search_shape = TREL_SEARCH_16X16;
    settings.me_subpel_mode = TREL_SUBPEL_WHOLE;
    settings.buffering = 0;
    return test::repaired(settings);
}

std::vector<FirstPass> make_first_passes() {
    std::vector<FirstPass> passes;
    for (const Structure& structure : kStructures) {
        // Valid only within this round, since the next emplace_back may move the elements.
        FirstPass& pass = passes.emplace_back();
        pass.settings = settings_for(structure);
        test::MetaDataStream meta;
        test::encode(pass.settings, clip(), {.init = {{TREL_INIT_FIRST_PASS, &meta}}});
        pass.header.assign(meta.stored.begin(), meta.stored.begin() + kHeaderSize);
        // What follows the header must be a whole number of records: the division rounds down,
        // while the memcpy below copies every byte.
        pass.records.resize((meta.stored.size() - kHeaderSize) / sizeof(Record));
        std::memcpy(pass.records.data(), meta.stored.data() + kHeaderSize, meta.stored.size() - kHeaderSize);
    }
    return passes;
}

// In one record or in all from it on.
void overwrite_word(std::span<Record> records, Input& input) {
    // A word index times 4, so the write stays aligned and inside the record.
    const std::size_t offset = input.index_below(sizeof(Record) / sizeof(std::int32_t)) * sizeof(std::int32_t);
    const std::int32_t value = input.number();
    // The choice is made once, before the loop. records must not be empty, because first(1) needs
    // an element.
    for (Record& record : input.one_in(4) ? records : records.first(1)) {
        std::memcpy(reinterpret_cast<std::byte*>(&record) + offset, &value, sizeof value);
    }
}

// Needs at least one record, as index_below(0) has no valid result; the loop in damaged_statistics
// sees to that. Values 0 to 3 all lead to overwrite_word, which makes it about half of the damage.
void damage_record(std::vector<Record>& records, Input& input) {
    const auto chosen = records.begin() + input.index_below(records.size());
    switch (input.between(0, 7)) {
        case 4: std::swap(*chosen, records[input.index_below(records.size())]); break;
        case 5: records.erase(chosen); break;
        // Cuts the list or fills it up with copies of the chosen record: with 10 records and a new
        // size of 25, 15 copies follow. A size of 0 empties it. The fill value is a copy of its
        // own, independent of the storage that resize may replace.
        case 6: records.resize(input.index_below(kMaxRecords), Record(*chosen)); break;
        case 7:  // these two are checked against each other
            chosen->pic_struct = input.between(0, kPicStructCount - 1);
            chosen->duration = field_periods(chosen->pic_struct);
            break;
        default: overwrite_word({chosen, records.end()}, input); break;
    }
}

// Damages whole records first and raw bytes afterwards. Only the last two steps can reach the
// header or leave part of a record at the end.
Bytes damaged_statistics(const FirstPass& pass, Input& input) {
    std::vector<Record> records = pass.records;
    for (int left = input.between(0, 15); left > 0 && !records.empty(); --left) damage_record(records, input);

    Bytes bytes = pass.header;
    const auto* first = reinterpret_cast<const std::uint8_t*>(records.data());
    bytes.insert(bytes.end(), first, first + records.size() * sizeof(Record));
    // The header is always there, so bytes is never empty here.
    if (input.one_in(16)) bytes[input.index_below(bytes.size())] = input.bits<std::uint8_t>();
    // The new size is below the old one, so at least one byte goes, and possibly all.
    if (input.one_in(16)) bytes.resize(input.index_below(bytes.size()));
    return bytes;
}

// The second pass need not have the settings of the first.
trelVideoSettings second_pass_settings(trelVideoSettings settings, Input& input) {
    change_fields(settings, input, 3);
    // Undoes any change to the size, since the frames of clip() are 32 x 32. The repair comes
    // after this, so is_usable compares the size once more.
    settings.def_horizontal_size = settings.def_vertical_size = kSide;
    return test::repaired(settings);
}

// Tries the settings on an instance of its own, so that fuzz_statistics can give up early on a
// record that the library refuses. After the free, the pointer is only tested for null.
bool is_usable(const trelVideoSettings& settings) {
    trelVideoInstance* instance = trelVideoNew(test::logging_resources, &settings);
    trelVideoFree(instance);
    return instance && settings.def_horizontal_size == kSide && settings.def_vertical_size == kSide;
}

// The range and the meta-data stream exclude each other in one option word, but an instance keeps a range for its next
// session as long as the pass is the second, which the statistics file lets it stay.
void choose_range(test::Session& session, const test::WorkingDirectory& directory, StatsRange range) {
    // The file must be there before the first init, which makes an empty second pass of it. The
    // session after that sets the range, and the one that fuzz_statistics opens next is the one to
    // use it. Each has to be closed before the next can open.
    directory.write("avcstat.log", "");
    require(session.init({{TREL_INIT_STATS_FILE, nullptr}}) == TREL_OK && session.done() == TREL_OK,
            "a pass may be empty");
    require(session.init({{TREL_INIT_STATS_RANGE, &range}}) == TREL_OK && session.done() == TREL_OK,
            "any range will do");
}

// There may be more frames or fewer than the first pass had, and flushes between them.
void code_frames(test::Session& session, Input& input) {
    const int count = input.one_in(4) ? input.between(0, kFrames + 4) : kFrames;
    for (int frame = 0; frame < count; ++frame) {
        // Wraps round when there are more frames than pictures: frame 12 shows picture 2 again.
        require(session.put(clip()[frame % kFrames]) == TREL_OK, "bad statistics refuse no frame");
        if (input.one_in(16)) require(session.flush(input.one_in(2)) == TREL_OK, "bad statistics fail no flush");
    }
}

void fuzz_statistics(Input input) {
    // Coded once, at the first input, and only read afterwards. damaged_statistics works on
    // copies, so no damage carries over to the next input.
    static const std::vector<FirstPass> first_passes = make_first_passes();
    const FirstPass& first_pass = input.one_of(first_passes);
    // One time in eight the settings are drawn anew from the list, so the statistics can describe
    // another picture structure than the one being coded.
    const FirstPass& model = input.one_in(8) ? input.one_of(first_passes) : first_pass;
    const trelVideoSettings settings = second_pass_settings(model.settings, input);
    if (!is_usable(settings)) return;

    // The directory and the stream are declared before the session, so they outlive it.
    const test::WorkingDirectory directory;  // for the statistics file
    test::MetaDataStream meta;
    test::Session session(settings);
    // Has to come before the second pass opens, as it runs two sessions of its own on the same
    // instance.
    if (input.one_in(4)) choose_range(session, directory, any_range(input));
    meta.stored = damaged_statistics(first_pass, input);
    // Holds for whatever damage was done, even when no byte is left: the session must open, take
    // its frames and close.
    require(session.init({{TREL_INIT_SECOND_PASS, &meta}}) == TREL_OK, "bad statistics do not prevent a session");
    code_frames(session, input);
    require(session.done() == TREL_OK, "bad statistics fail no session");
}

}  // namespace
}  // namespace trelvideo::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    trelvideo::fuzz::fuzz_statistics({data, size});
    return 0;
}
