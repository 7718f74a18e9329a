/*
 * Turns fuzzer input into the frames, option words and extension arrays that are passed to the
 * library. Values are drawn from Input, and the buffers that go with them are taken from a Loans
 * object, whose choice decides how long they live. Extent works out which bytes a set of rows
 * covers, so that a block can be sized to them and the pointer placed on the top row even when
 * rows run upwards. OptionWriter then gathers the pointers to such records into one array in the
 * order in which they are offered.
 */
#include "host_memory.h"

#include <algorithm>
#include <array>
#include <random>
#include <span>

#include "support/packing.h"

namespace trelvideo::fuzz {
namespace {

constexpr int kLongestSide = 4096;  // of any picture

bool is_planar(std::uint32_t fourcc) {
    return fourcc == TREL_FOURCC_I420 || fourcc == TREL_FOURCC_YV12;
}

// 0 for a format that the library must not touch.
int bytes_per_pixel(std::uint32_t fourcc) {
    // This test has to come first, because the last line answers 4 for whatever is left. With 0
    // the rows have no bytes, and the buffer ends up empty.
    if (std::ranges::count(test::kInputFourccs, fourcc) == 0) return 0;
    if (is_planar(fourcc)) return 1;
    if (fourcc == TREL_FOURCC_YUY2 || fourcc == TREL_FOURCC_YUYV || fourcc == TREL_FOURCC_UYVY) return 2;
    return fourcc == TREL_FOURCC_BGR3 || fourcc == TREL_FOURCC_R24C ? 3 : 4;
}

std::uint32_t any_fourcc(Input& input) {
    return input.one_in(16) ? input.bits() : input.one_of(test::kInputFourccs);
}

// An excess must be able to reach well beyond the border of the library's planes, where no sanitizer would see it.
int any_side(Input& input, int usual) {
    // A usual value of 40 or less can come out as zero or negative, which add_rows() takes as no
    // rows at all.
    if (!input.one_in(4)) return usual;
    return usual + (input.one_in(4) ? input.between(0, 255) : input.between(-40, 16));
}

// Rows may have gaps, overlap, which the library refuses, or run upwards.
int any_stride(Input& input, int row_bytes) {
    const int distance = any_side(input, row_bytes);
    return input.one_in(4) ? -distance : distance;
}

// The bytes that some rows cover, counted from the first byte of the top row.
struct Extent {
    void add_rows(std::ptrdiff_t top, int rows, int stride, int row_bytes) {
        if (rows <= 0 || row_bytes <= 0) return;
        // Widened before the multiplication, so that a large stride does not overflow an int.
        const std::ptrdiff_t bottom = top + std::ptrdiff_t{rows - 1} * stride;
        // The sign of the stride decides whether the top or the bottom row comes first in memory,
        // so both are compared. Three rows of 10 bytes with stride -16 put the bottom row at -32,
        // which gives begin -32, end 10 and a size of 42.
        begin = std::min({begin, top, bottom});
        end = std::max({end, top + row_bytes, bottom + row_bytes});
    }

    std::size_t size() const { return end - begin; }

    // Both start at the top row's first byte, so begin is never above zero and end never below it.
    std::ptrdiff_t begin = 0;
    std::ptrdiff_t end = 0;
};

// From flat to a moving ramp to full noise.
void paint(std::span<std::uint8_t> bytes, Input& input) {
    const int slope = input.between(0, 7);
    // From 0, which adds no noise, to 255, which randomises the whole byte.
    const int noise_mask = (1 << input.between(0, 8)) - 1;
    int level = input.between(0, 255);
    std::minstd_rand noise(level);
    // The level keeps growing and the cast keeps its low eight bits, so the ramp wraps: from 254
    // with slope 3 and no noise the bytes are 1, 4, 7.
    for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>((level += slope) + (noise() & noise_mask));
}

const std::uint8_t* lend_pixels(Input& input, const FrameDescriptor& frame, Loans& call) {
    Extent extent;
    extent.add_rows(0, frame.height, frame.stride, frame.width * bytes_per_pixel(frame.fourcc));
    if (is_planar(frame.fourcc)) {
        // Both chroma planes count as one run of rows behind the luma, each with half the height
        // rounded down. At 640x360 with stride 640 they start at 230400 and end at 345600.
        extent.add_rows(frame.height * frame.stride, frame.height / 2 * 2, frame.stride / 2, frame.width / 2);
    }
    std::uint8_t* bytes = call.lend_array<std::uint8_t>(extent.size());
    paint({bytes, extent.size()}, input);
    // Since begin is zero or negative, this steps forward to the top row, which is where the
    // record must point when the stride is negative.
    return bytes - extent.begin;
}

std::uint8_t* lend_plane(Input& input, int rows, int stride, int row_bytes, Loans& kept) {
    if (input.one_in(16)) return nullptr;
    Extent extent;
    extent.add_rows(0, rows, stride, row_bytes);
    return kept.lend_array<std::uint8_t>(extent.size()) - extent.begin;
}

PreviewDescriptor* lend_preview(Input& input, const trelVideoSettings& settings, Loans& kept) {
    PreviewDescriptor preview{};
    preview.width = any_side(input, settings.def_horizontal_size);
    preview.height = any_side(input, settings.def_vertical_size);
    preview.fourcc = any_fourcc(input);
    preview.flags = input.number();
    const int row_bytes = preview.width * bytes_per_pixel(preview.fourcc);
    if (is_planar(preview.fourcc)) {
        // The planes below are packed tightly and lent one by one, so for planar formats this
        // value has no bearing on their layout.
        preview.stride = input.number();
        preview.planes[0] = lend_plane(input, preview.height, row_bytes, row_bytes, kept);
        preview.planes[1] = lend_plane(input, preview.height / 2, row_bytes / 2, row_bytes / 2, kept);
        preview.planes[2] = lend_plane(input, preview.height / 2, row_bytes / 2, row_bytes / 2, kept);
    } else {
        preview.stride = any_stride(input, row_bytes);
        preview.planes[0] = lend_plane(input, preview.height, preview.stride, row_bytes, kept);
    }
    return kept.lend(preview);
}

UserDataBlock any_user_data(Input& input, Loans& loans) {
    constexpr int kLongest = 70000;
    UserDataBlock block{.kind = input.number(), .size = std::min(input.number(), kLongest), .data = nullptr};
    if (input.one_in(16)) return block;
    // The record keeps a negative size as it was drawn, but the buffer needs the clamp: converted
    // to an unsigned count, -1 would ask for an enormous block.
    const std::size_t size = std::max(block.size, 0);
    std::uint8_t* bytes = loans.lend_array<std::uint8_t>(size);
    paint({bytes, size}, input);
    block.data = bytes;
    return block;
}

UserDataItem* lend_user_data_item(Input& input, Loans& kept) {
    // The payload goes to `kept` like the item itself, since the item points to it and both must
    // last equally long.
    const UserDataBlock block = any_user_data(input, kept);
    return kept.lend(UserDataItem{block.kind, block.size, block.data, input.number()});
}

ChapterMark* lend_chapters(Input& input, Loans& kept) {
    const int count = input.between(0, 4);
    // One more than the count, for the end mark. With a count of 0 the list is just that mark.
    ChapterMark* marks = kept.lend_array<ChapterMark>(count + 1);
    for (ChapterMark& mark : std::span(marks, count)) mark.frame = input.number();
    marks[count].frame = TREL_CHAPTERS_END;
    return marks;
}

// Any option word, with an entry for each of its options that takes one. An entry or the whole array may be null.
class OptionWriter {
public:
    OptionWriter(Input& input, std::uint32_t word) : input_(input), word_(word) {}

    template <class MakeEntry>
    void offer(std::uint32_t option, MakeEntry make_entry) {
        // Options that are not set take no slot, so the order of the offer() calls fixes each
        // entry's place: with only the preview and the offset set, they are entries 0 and 1. A
        // null entry still takes its slot. The callback runs only when its entry is wanted, so
        // otherwise it draws and lends nothing.
        if (word_ & option) entries_.push_back(input_.one_in(16) ? nullptr : make_entry());
    }

    CallOptions finish(Loans& call) {
        if (input_.one_in(16)) return {word_, nullptr};
        // The entries are copied to a loan because the array must outlive this writer, which is
        // gone when the options are used.
        void** array = call.lend_array<void*>(entries_.size());
        std::ranges::copy(entries_, array);
        return {word_, array};
    }

private:
    Input& input_;
    std::uint32_t word_;
    std::vector<void*> entries_;
};

}  // namespace

void Loans::take_over(Loans& other) {
    // The owners are copied before the other list is cleared, so no block is freed on the way and
    // pointers to it stay valid.
    blocks_.insert(blocks_.end(), other.blocks_.begin(), other.blocks_.end());
    other.clear();
}

FrameDescriptor any_frame(Input& input, const trelVideoSettings& settings, Loans& call) {
    FrameDescriptor frame{};
    frame.fourcc = any_fourcc(input);
    frame.width = any_side(input, settings.def_horizontal_size);
    frame.height = any_side(input, settings.def_vertical_size);
    frame.stride = any_stride(input, frame.width * bytes_per_pixel(frame.fourcc));
    // The buffer is measured from the record, so format, size and stride must all be set by now.
    if (!input.one_in(32)) frame.pixels = lend_pixels(input, frame, call);

    // A size that no picture has must be refused unread, so it needs no buffer.
    if (const int side = input.one_in(16) ? input.number() : 1; side < 1 || side > kLongestSide) {
        (input.one_in(2) ? frame.width : frame.height) = side;
        // Reached with a side such as 0 or 5000. A drawn 300 is dropped instead, because the
        // buffer was lent for another size.
        frame.stride = input.number();
    }
    return frame;
}

CallOptions any_init_options(Input& input, OutputStream& meta_stream, Loans& call, Loans& kept) {
    constexpr std::array kModes = {0u, TREL_INIT_FIRST_PASS, TREL_INIT_SECOND_PASS, TREL_INIT_STATS_FILE,
                                   TREL_INIT_STATS_RANGE};
    const std::uint32_t word = input.one_in(2) ? input.bits() : input.one_of(kModes);
    OptionWriter options(input, word);
    // An entry of no bytes: it is not null, yet reading even one byte through it is out of bounds.
    options.offer(TREL_INIT_RESERVED, [&] { return call.lend_array<char>(0); });
    // This one is not a loan, so the caller has to keep the stream alive.
    options.offer(TREL_INIT_META_STREAM, [&] { return &meta_stream; });
    // offer() is content with any bit in common, so the whole field is compared first. Otherwise
    // another mode that shares a bit would gain an entry and shift those after it.
    if ((word & TREL_INIT_MULTIPASS_MASK) == TREL_INIT_STATS_RANGE) {
        options.offer(TREL_INIT_STATS_RANGE, [&] { return call.lend(any_range(input)); });
    }
    options.offer(TREL_INIT_CHAPTERS, [&] { return lend_chapters(input, kept); });
    return options.finish(call);
}

CallOptions any_frame_options(Input& input, const trelVideoSettings& settings, Loans& call, Loans& kept) {
    OptionWriter options(input, input.one_in(2) ? input.bits() : 0);
    options.offer(TREL_FRAME_RESERVED, [&] { return call.lend_array<char>(0); });
    options.offer(TREL_FRAME_PREVIEW, [&] { return lend_preview(input, settings, kept); });
    options.offer(TREL_FRAME_USER_DATA_ITEM, [&] { return lend_user_data_item(input, kept); });
    // Unlike the item above, both the record and its bytes go to `call`.
    options.offer(TREL_FRAME_USER_DATA_BLOCK, [&] { return call.lend(any_user_data(input, call)); });
    options.offer(TREL_FRAME_FULLNESS_TARGET, [&] { return call.lend(FullnessTarget{0, input.number()}); });
    options.offer(TREL_FRAME_USER_INFO, [&] {
        return kept.lend(UserInfoBlock{input.bits<std::uint64_t>(), {}, static_cast<std::uint32_t>(input.number())});
    });
    options.offer(TREL_FRAME_OFFSET, [&] { return call.lend(input.number()); });
    options.offer(TREL_FRAME_PIC_STRUCT, [&] { return call.lend(input.number()); });
    return options.finish(call);
}

StatsRange any_range(Input& input) {
    // The two ends are drawn independently, so the second may be below the first, and a negative
    // number wraps to a huge one.
    return {static_cast<std::uint32_t>(input.number()), static_cast<std::uint32_t>(input.number())};
}

}  // namespace trelvideo::fuzz
