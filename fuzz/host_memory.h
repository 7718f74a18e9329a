#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "input.h"
#include "trelvideo/trelvideo.h"

// What a host lends to the library. The records hold any values, but a buffer is exactly as large as its record claims
// and lasts exactly as long as the public header demands, so the address sanitizer sees every step beyond.
namespace trelvideo::fuzz {

// Keeps blocks until it is cleared or destroyed.
class Loans {
public:
    template <class T>
    T* lend_array(std::size_t count) {
        T* block = new T[count]();
        blocks_.emplace_back(block, std::default_delete<T[]>());
        return block;
    }

    template <class T>
    T* lend(const T& record) {
        return &(*lend_array<T>(1) = record);
    }

    void take_over(Loans& other);
    void clear() { blocks_.clear(); }

private:
    std::vector<std::shared_ptr<void>> blocks_;
};

// An option word with its extension array.
struct CallOptions {
    std::uint32_t word = 0;
    void* const* entries = nullptr;
};

// Mostly of the picture's size and in a format that the library knows.
FrameDescriptor any_frame(Input& input, const trelVideoSettings& settings, Loans& call);

StatsRange any_range(Input& input);

// What only the call needs goes to `call`, and what the library keeps when the call succeeds to `kept`.
CallOptions any_init_options(Input& input, OutputStream& meta_stream, Loans& call, Loans& kept);
CallOptions any_frame_options(Input& input, const trelVideoSettings& settings, Loans& call, Loans& kept);

}  // namespace trelvideo::fuzz
