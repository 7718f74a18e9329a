/*
 * Cuts a collected byte stream into access units with the help of its side records, and splits
 * H.264 byte streams into NAL units. Records gather in one unit until a timing record closes it;
 * the unit's flags then come from its own NAL headers. Sorting and type letters work on finished
 * units, while the parameter set check needs only bytes.
 */
#include "support/access_units.h"

#include <algorithm>
#include <utility>

namespace trelvideo::test {
namespace {

constexpr int kNalSlice = 1;
constexpr int kNalIdrSlice = 5;
constexpr int kNalSequenceParameters = 7;
constexpr int kNalPictureParameters = 8;

std::vector<Bytes> units_of_type(const std::vector<Bytes>& units, int type) {
    std::vector<Bytes> found;
    for (const Bytes& unit : units) {
        // Two start codes in a row leave an empty unit, which has no header byte to test.
        if (!unit.empty() && (unit[0] & 0x1F) == type) found.push_back(unit);
    }
    return found;
}

void read_nal_headers(AccessUnit& unit) {
    const Bytes& bytes = unit.bytes;
    // The header is the byte after 00 00 01, so a start code at the very end is ignored. For 0x65
    // the low five bits give type 5 and the upper ones 3: an IDR slice used for reference. With
    // several slices, the last decides both flags.
    for (std::size_t i = 3; i < bytes.size(); ++i) {
        if (bytes[i - 3] != 0 || bytes[i - 2] != 0 || bytes[i - 1] != 1) continue;
        const int type = bytes[i] & 0x1F;
        unit.nal_types.push_back(type);
        if (type != kNalSlice && type != kNalIdrSlice) continue;
        unit.idr = type == kNalIdrSlice;
        unit.reference = bytes[i] >> 5 != 0;
    }
}

void add_record(AccessUnit& unit, const SideRecord& record) {
    switch (record.id) {
        case TREL_RECORD_SEQUENCE: unit.sequence = record.as<SequenceInfoRecord>(); break;
        case TREL_RECORD_GOP: unit.gop = record.as<GopInfoRecord>(); break;
        case TREL_RECORD_PICTURE: unit.picture = record.as<PictureInfoRecord>(); break;
        case TREL_RECORD_ENCODING_STATS: unit.statistics = record.as<EncodingStatsRecord>(); break;
        case TREL_RECORD_BUFFER_STATS: unit.buffer = record.as<BufferStatsRecord>(); break;
        case TREL_RECORD_USER_INFO: unit.user_info = record.as<UserInfoBlock>(); break;
        case TREL_RECORD_TIMING: unit.timing = record.as<TimingRecord>(); break;
        default: throw std::runtime_error("a side record has an unknown id");
    }
}

char type_letter(const AccessUnit& unit) {
    if (!unit.picture) return '.';
    switch (unit.picture->coding_type) {
        case TREL_CODING_I: return unit.idr ? 'I' : 'i';
        case TREL_CODING_P: return 'P';
        default: return unit.reference ? 'B' : 'b';
    }
}

}  // namespace

std::vector<AccessUnit> access_units(const CollectingStream& stream) {
    std::vector<AccessUnit> units;
    AccessUnit unit;
    auto start = stream.bytes.begin();
    for (const SideRecord& record : stream.records) {
        add_record(unit, record);
        // The timing record has to come last in its unit, as its position is where the unit's
        // bytes end. Whatever follows the final timing record is dropped, bytes and records alike.
        if (record.id != TREL_RECORD_TIMING) continue;
        const auto end = stream.bytes.begin() + static_cast<std::ptrdiff_t>(record.position);
        // The exchange hands over the old start and moves it to this end, so the next unit begins
        // where this one stops.
        unit.bytes.assign(std::exchange(start, end), end);
        read_nal_headers(unit);
        units.push_back(std::exchange(unit, {}));
    }
    return units;
}

std::vector<AccessUnit> in_display_order(std::vector<AccessUnit> units) {
    std::erase_if(units, [](const AccessUnit& unit) { return !unit.is_picture(); });
    std::sort(units.begin(), units.end(), [](const AccessUnit& a, const AccessUnit& b) {
        return a.timing.presentation_stamp < b.timing.presentation_stamp;
    });
    return units;
}

std::string unit_types(const std::vector<AccessUnit>& units) {
    std::string letters;
    for (const AccessUnit& unit : units) letters += type_letter(unit);
    return letters;
}

std::vector<Bytes> nal_units(std::span<const std::uint8_t> stream) {
    std::vector<Bytes> units;
    std::size_t start = 0;
    for (std::size_t i = 0; i + 2 < stream.size(); ++i) {
        if (stream[i] != 0 || stream[i + 1] != 0 || stream[i + 2] != 1) continue;
        // A start of 0 means that no start code has been seen yet, since no unit can begin before
        // offset 3. Bytes ahead of the first start code are thus left out.
        if (start != 0) units.emplace_back(stream.begin() + start, stream.begin() + i);
        start = i + 3;
        i += 2;
    }
    if (start != 0) units.emplace_back(stream.begin() + start, stream.end());
    // A unit never ends in a zero byte (H.264 7.4.1): the zero byte of a four-byte start code belongs to the start
    // code.
    for (Bytes& unit : units) {
        while (!unit.empty() && unit.back() == 0) unit.pop_back();
    }
    return units;
}

bool carries_exactly(std::span<const std::uint8_t> stream, std::span<const std::uint8_t> parameter_sets) {
    const std::vector<Bytes> given = nal_units(parameter_sets);
    const std::vector<Bytes> coded = nal_units(stream);
    for (const int type : {kNalSequenceParameters, kNalPictureParameters}) {
        const std::vector<Bytes> expected = units_of_type(given, type);
        const std::vector<Bytes> in_stream = units_of_type(coded, type);
        // Repeats in the stream are accepted, but a type that is absent must fail here: below,
        // zero matches out of zero would pass.
        if (expected.size() != 1 || in_stream.empty()) return false;
        if (std::ranges::count(in_stream, expected.front()) != std::ssize(in_stream)) return false;
    }
    return true;
}

}  // namespace trelvideo::test
