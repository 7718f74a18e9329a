#pragma once

#include <cstdint>

#include "core/picture_type.h"
#include "trelvideo/trelvideo.h"

namespace trelvideo {

// An option word with its extension array, which may be null. Options must be asked for in the order of their entries.
class OptionReader {
public:
    OptionReader(std::uint32_t word, void* const* entries) : word_(word), next_(entries) {}

    std::uint32_t word() const { return word_; }

    // Consumes the option's entry; `otherwise` when it has not been given.
    template <class Entry>
    Entry* take(std::uint32_t option, Entry* otherwise = nullptr) {
        return (word_ & option) != 0 && next_ ? static_cast<Entry*>(*next_++) : otherwise;
    }

    void skip(std::uint32_t option) { take<void>(option); }

private:
    std::uint32_t word_;
    void* const* next_;
};

// What the host has attached to a frame.
struct FrameOptions {
    // In force until replaced
    PreviewDescriptor* preview_descriptor = nullptr;
    const UserInfoBlock* user_info = nullptr;
    std::uint32_t frame_offset = 0;  // the sum of all given so far, in field periods; signed, and free to wrap

    // For this frame alone
    UserDataItem* user_data_item = nullptr;
    const UserDataBlock* user_data_block = nullptr;
    int pic_struct_code = kPicStructFrame;
};

// The options of the next frame, on top of those that the instance has in force.
FrameOptions parse_put_frame_options(trelVideoInstance& instance, OptionReader options);

// Applies the options of a new session to the instance and its settings. False when memory is short or the meta-data
// stream lacks a function.
bool init_multipass_options(trelVideoInstance& instance, OptionReader options);

}  // namespace trelvideo
