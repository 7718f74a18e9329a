#include "support/access_units.h"

#include <algorithm>
#include <utility>

namespace trelvideo::test {
namespace {

constexpr int kNalSlice = 1;
constexpr int kNalIdrSlice = 5;

void read_nal_headers(AccessUnit& unit) {
    const Bytes& bytes = unit.bytes;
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
        if (record.id != TREL_RECORD_TIMING) continue;
        const auto end = stream.bytes.begin() + static_cast<std::ptrdiff_t>(record.position);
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

}  // namespace trelvideo::test
