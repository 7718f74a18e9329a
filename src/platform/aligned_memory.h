#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <type_traits>

namespace trelvideo {

inline constexpr std::size_t kBufferAlignment = 64;

// A zero-filled block whose address is a multiple of 64, or null when there is no memory.
void* aligned_calloc64(std::size_t bytes);

// Releases a block of aligned_calloc64; null is ignored.
void aligned_free64(void* block);

// Owns a zero-filled, 64-byte-aligned array of plain values. Pages that are never written cost no memory, so a
// buffer may be sized for the worst case.
template <class T>
class AlignedBuffer {
    static_assert(std::is_trivially_copyable_v<T>, "elements start as zero bytes and are never destroyed");

public:
    AlignedBuffer() = default;

    // Throws std::bad_alloc.
    explicit AlignedBuffer(std::size_t count) : size_(count) {
        if (count <= SIZE_MAX / sizeof(T)) data_.reset(static_cast<T*>(aligned_calloc64(count * sizeof(T))));
        if (!data_) throw std::bad_alloc();
    }

    T* data() { return data_.get(); }
    const T* data() const { return data_.get(); }
    std::size_t size() const { return data_ ? size_ : 0; }
    bool empty() const { return size() == 0; }

    T& operator[](std::size_t index) { return data()[index]; }
    const T& operator[](std::size_t index) const { return data()[index]; }

    T* begin() { return data(); }
    T* end() { return data() + size(); }
    const T* begin() const { return data(); }
    const T* end() const { return data() + size(); }

private:
    struct Release {
        void operator()(T* block) const { aligned_free64(block); }
    };

    std::unique_ptr<T, Release> data_;
    std::size_t size_ = 0;
};

}  // namespace trelvideo
