/*
 * Stores the first pass's picture records and loads them for a later pass. Reading takes the bytes
 * from the host or the file, checks the header, cuts out the range asked for, and accepts the
 * records only if each one is plausible for the current parameters. Writing goes one record at a
 * time to the file and to the host's buffer, with the header in front of the first. Failures are
 * not thrown: a reader gets no records, and a writer turns itself off.
 */
#include "engine/rate/multipass_stats.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstring>
#include <span>

namespace trelvideo {
namespace {

static_assert(std::endian::native == std::endian::little, "records are stored as they lie in memory");

constexpr std::size_t kRecordSize = sizeof(MultipassStatsRecord);
constexpr std::uint8_t kVersion = 7;
// The version and the record size are 16-bit little-endian values, written as a low byte and a
// zero. The size of 68 fits its byte, and a record of more than 255 bytes would not compile here,
// since the braces forbid narrowing.
constexpr std::array<std::uint8_t, 8> kHeader = {'A', 'V', 'C', 'S', kVersion, 0, kRecordSize, 0};

// Field periods; leaves the clocks as much again to run on.
constexpr int kMaxTime = 1 << 30;

using Bytes = std::span<const std::uint8_t>;

// Empty when the file cannot be read to its end.
std::vector<std::uint8_t> read_whole_file(const std::string& name) {
    const File file = open_file(name.c_str(), "rb");
    if (!file) return {};

    std::vector<std::uint8_t> bytes;
    std::array<std::uint8_t, BUFSIZ> chunk;
    // fread returns 0 at the end of the file and on an error alike, so ferror must tell them apart
    // afterwards. A file read in part counts as unreadable.
    while (const std::size_t count = std::fread(chunk.data(), 1, chunk.size(), file.get())) {
        bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + count);
    }
    if (std::ferror(file.get())) bytes.clear();
    return bytes;
}

// All records, or nothing when the bytes are no statistics.
Bytes stored_records(Bytes bytes) {
    if (bytes.size() < kHeader.size() || !std::equal(kHeader.begin(), kHeader.end(), bytes.begin())) return {};
    bytes = bytes.subspan(kHeader.size());
    // Three records make 212 bytes with the header. One byte more or less rejects them all, as a
    // cut-off file would otherwise pass for a shorter stream.
    return bytes.size() % kRecordSize == 0 ? bytes : Bytes{};
}

bool asks_for_range(const EncoderSettings& settings) {
    return settings.StatsFirstRecord > 0 || settings.StatsRecordCount > 0;
}

Bytes records_in_range(Bytes records, const EncoderSettings& settings) {
    const std::size_t stored = records.size() / kRecordSize;
    // Of 10 stored records, a first record of 4 leaves 6, or 3 if the count is 3. A first record
    // of 12 is pulled back to 10 and gives an empty range, not an access past the end.
    const std::size_t first = std::min<std::size_t>(settings.StatsFirstRecord, stored);
    std::size_t count = stored - first;
    if (settings.StatsRecordCount > 0) count = std::min<std::size_t>(count, settings.StatsRecordCount);
    return records.subspan(first * kRecordSize, count * kRecordSize);
}

template <class Value>
bool within(Value value, Value lowest, Value highest) {
    return value >= lowest && value <= highest;
}

bool has_sound_timing(const MultipassStatsRecord& record, bool field_pictures) {
    if (!within(record.pic_struct, 0, kPicStructCount - 1)) return false;
    // The flags and pic_struct each tell whether this is a field, and both must agree with how the
    // stream is coded now.
    if (record.is_field() != field_pictures || is_single_field(record.pic_struct) != field_pictures) return false;
    return record.duration == field_periods(record.pic_struct) && within(record.display_number, 0, kMaxTime) &&
           within(record.presentation_time, 0, kMaxTime) && within(record.cpb_removal_delay, 0, kMaxTime) &&
           within(record.next_removal_delay, 0, kMaxTime);
}

bool has_sound_counts(const MultipassStatsRecord& record, int picture_mbs) {
    // Checking the extremes covers all three values: the lowest must not be negative, and at least
    // one bit count must be above zero. Each macroblock count is held to the picture's size, but
    // not their sum.
    const auto [fewest_bits, most_bits] = std::minmax({record.residual_bits, record.header_bits, record.other_bits});
    const auto [fewest_mbs, most_mbs] =
        std::minmax({record.intra_mbs, record.inter_coded_mbs, record.inter_uncoded_mbs});
    return fewest_bits >= 0 && most_bits > 0 && fewest_mbs >= 0 && most_mbs <= picture_mbs;
}

bool is_sound(const MultipassStatsRecord& record, const EncoderParams& params) {
    return within(record.type, PictureType::I, PictureType::ReferenceB) &&
           within(record.type_hint, TypeHint::None, TypeHint::BeforeSceneCut) && within(record.qp, 0, kMaxQp) &&
           within(record.detail, 0, 100) && has_sound_timing(record, params.sps.field_pictures) &&
           has_sound_counts(record, params.picture_mb_count());
}

FirstPassStatistics parse_statistics(Bytes bytes, const EncoderParams& params) {
    const Bytes stored = stored_records(bytes);
    if (stored.empty()) return {};

    FirstPassStatistics statistics;
    // Set before the range is cut, so a caller can tell an empty or rejected range from missing
    // statistics.
    statistics.partial = asks_for_range(params.settings);
    const Bytes range = records_in_range(stored, params.settings);
    if (range.empty()) return statistics;
    statistics.records.resize(range.size() / kRecordSize);
    // Copied rather than cast, because the host's bytes need not be aligned for a record.
    std::memcpy(statistics.records.data(), range.data(), range.size());
    const auto sound = [&](const MultipassStatsRecord& record) { return is_sound(record, params); };
    // One implausible record discards the whole range, while `partial` keeps its value.
    if (!std::all_of(statistics.records.begin(), statistics.records.end(), sound)) statistics.records.clear();
    return statistics;
}

// Flushed at once, so that a full disk is noticed at the picture that meets it.
bool append_to_file(StatsWriter& writer, Bytes bytes) {
    // Without a file name there is nothing to fail, and writing stays on for the host's buffer.
    if (writer.settings.StatFile.empty()) return true;
    // Opening empties the file, so it waits for the first record; until then the old contents can
    // still be read.
    if (!writer.file) writer.file = open_file(writer.settings.StatFile.c_str(), "wb");
    std::FILE* file = writer.file.get();
    return file && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() && std::fflush(file) == 0;
}

}  // namespace

FirstPassStatistics rc_stats_read(const EncoderParams& params) {
    const EncoderSettings& settings = params.settings;
    // Data from the host takes precedence, and then the file is not opened.
    if (settings.StatsData) return parse_statistics({settings.StatsData, settings.StatsDataSize}, params);
    return parse_statistics(read_whole_file(settings.StatFile), params);
}

StatsWriter::StatsWriter(const EncoderSettings& encoder_settings)
    : settings(encoder_settings), writing(settings.Pass != kSinglePass) {}

void rc_stats_write(StatsWriter& writer, const MultipassStatsRecord& record) {
    std::array<std::uint8_t, kHeader.size() + kRecordSize> buffer;
    std::copy(kHeader.begin(), kHeader.end(), buffer.begin());
    std::memcpy(buffer.data() + kHeader.size(), &record, kRecordSize);
    // The buffer holds header and record together, 76 bytes. Display number 0 sends all of them,
    // and other records skip the first 8 and send 68.
    Bytes bytes = Bytes(buffer).subspan(record.display_number == 0 ? 0 : kHeader.size());

    // Once writing is off, the short circuit keeps the file untouched, so no record can follow a
    // gap.
    writer.writing = writer.writing && append_to_file(writer, bytes);
    if (!writer.writing) bytes = {};

    const EncoderSettings& settings = writer.settings;
    // The host's buffer needs room for 76 bytes, the header and a record. After a failure nothing
    // is copied, and the size below becomes 0.
    if (settings.StatsRecordBuffer) std::copy(bytes.begin(), bytes.end(), settings.StatsRecordBuffer);
    if (settings.StatsRecordSizeRef) *settings.StatsRecordSizeRef = static_cast<std::uint32_t>(bytes.size());
}

}  // namespace trelvideo
