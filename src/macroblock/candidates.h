#pragma once

#include <array>
#include <cstdint>

#include "core/mb_info.h"
#include "core/plane.h"
#include "kernels/residual_records.h"

namespace trelvideo {

inline constexpr int kMbLumaSamples = kMbSize * kMbSize;
inline constexpr int kMbChromaSamples = kMbChromaSize * kMbChromaSize;  // of one plane

// Packed blocks as the kernels want them.
struct alignas(64) LumaBlock : std::array<std::uint8_t, kMbLumaSamples> {};
struct alignas(64) ChromaBlock : std::array<std::uint8_t, kMbChromaSamples> {};

// The samples of one macroblock.
struct MbSamples {
    LumaBlock y{};
    ChromaPair<ChromaBlock> chroma{};
};

inline constexpr int kLevels4x4 = 16;
inline constexpr int kLevels8x8 = 64;
inline constexpr int kChromaDcLevels = 4;

// The cbp of a slot that holds no candidate yet. It counts as having levels.
inline constexpr int kNoCbp = -1;

// The bit of a 4x4 block, counted in raster order, in ResidualCandidate::nonzero_bits.
constexpr std::uint32_t nonzero_bit(int block) {
    return 0x8000U >> block;
}

// The same in ChromaResidualCandidate::ac_bits.
constexpr std::uint32_t chroma_ac_bit(int block) {
    return 8U >> block;
}

// A luma candidate with the room for its result.
class LumaSlot : public ResidualCandidate {
public:
    explicit LumaSlot(const MbSamples& mb_source) {
        source = mb_source.y.data();
        reconstruction = samples_.data();
        dc_levels = dc_levels_.data();
        levels = levels_.data();
    }
    LumaSlot(const LumaSlot&) = delete;
    LumaSlot& operator=(const LumaSlot&) = delete;

private:
    alignas(16) std::array<std::int16_t, kLevels4x4> dc_levels_{};
    LumaBlock samples_{};
    alignas(64) std::array<std::int16_t, kLumaLevelsCapacity> levels_{};
};

// A chroma candidate with the room for its result.
class ChromaSlot : public ChromaResidualCandidate {
public:
    explicit ChromaSlot(const MbSamples& mb_source) {
        for (const int plane : {kCb, kCr}) {
            source[plane] = mb_source.chroma[plane].data();
            reconstruction[plane] = samples_[plane].data();
            dc_levels[plane] = dc_levels_[plane].data();
            ac_levels[plane] = ac_levels_[plane].data();
        }
    }
    ChromaSlot(const ChromaSlot&) = delete;
    ChromaSlot& operator=(const ChromaSlot&) = delete;

private:
    alignas(16) ChromaPair<std::array<std::int16_t, kChromaDcLevels>> dc_levels_{};
    ChromaPair<ChromaBlock> samples_{};
    alignas(64) ChromaPair<std::array<std::int16_t, kChromaLevelsCapacity>> ac_levels_{};
};

// The motion of an inter candidate. A partition's values stand in every quarter that it covers.
struct MotionCandidate {
    MbMotionField motion;
    PerList<PerQuarter<MotionVector>> predicted;
    Partition partition = Partition::P16x16;
};

// Two candidates of a kind. During the decision the next one is built in `current` while `other` holds the best so
// far, so that a winner is kept by a flip, not a copy. The decision ends with a flip that makes the winner current.
template <class Candidate>
class CandidateSlots {
public:
    template <class... Arguments>
    explicit CandidateSlots(const Arguments&... arguments) : slots_{Candidate(arguments...), Candidate(arguments...)} {}

    Candidate& current() { return slots_[index_]; }
    const Candidate& current() const { return slots_[index_]; }
    Candidate& other() { return slots_[index_ ^ 1]; }
    const Candidate& other() const { return slots_[index_ ^ 1]; }
    void flip() { index_ ^= 1; }

private:
    std::array<Candidate, 2> slots_;
    int index_ = 0;
};

}  // namespace trelvideo
