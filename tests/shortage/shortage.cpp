#include "shortage/shortage.h"

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <limits>
#include <new>

namespace trelvideo::test {
namespace {

constexpr int kNever = std::numeric_limits<int>::max();

// Relaxed throughout, or these counters would order the library's threads and hide races from the thread sanitizer.
constexpr auto kRelaxed = std::memory_order_relaxed;
std::atomic<int> requests = 0;
std::atomic<int> first_refused = kNever;
std::atomic<int> last_refused = kNever;
std::atomic<int> blocks = 0;
std::atomic<int> threads = 0;
thread_local bool exempt = false;

bool grant_request() {
    if (exempt) return true;
    const int number = requests.fetch_add(1, kRelaxed);
    return number < first_refused.load(kRelaxed) || number > last_refused.load(kRelaxed);
}

void* counted(void* block) {
    if (block) blocks.fetch_add(1, kRelaxed);
    return block;
}

void* or_throw(void* block) {
    return block ? block : throw std::bad_alloc();
}

// The function that this program's own of the same name hides: a sanitizer's, or the C library's.
template <class Function>
Function* hidden(Function*, const char* name) {
    return reinterpret_cast<Function*>(dlsym(RTLD_NEXT, name));
}

}  // namespace

Shortage::Shortage(int refused_request, bool lasting) {
    requests.store(0, kRelaxed);
    last_refused.store(lasting ? kNever : refused_request, kRelaxed);
    first_refused.store(refused_request, kRelaxed);
}

Shortage::~Shortage() {
    first_refused.store(kNever, kRelaxed);
}

bool Shortage::has_struck() const {
    return requests.load(kRelaxed) > first_refused.load(kRelaxed);
}

Exemption::Exemption() {
    exempt = true;
}

Exemption::~Exemption() {
    exempt = false;
}

Holdings current_holdings() {
    return {blocks.load(kRelaxed), threads.load(kRelaxed)};
}

}  // namespace trelvideo::test

using namespace trelvideo::test;

extern "C" {

// The linker's --wrap sends the program's calls of these three here.
void* __real_malloc(std::size_t size);
void* __real_calloc(std::size_t count, std::size_t size);
void __real_free(void* block);

void* __wrap_malloc(std::size_t size) {
    return grant_request() ? counted(__real_malloc(size)) : nullptr;
}

void* __wrap_calloc(std::size_t count, std::size_t size) {
    return grant_request() ? counted(__real_calloc(count, size)) : nullptr;
}

void __wrap_free(void* block) {
    if (block) blocks.fetch_sub(1, kRelaxed);
    __real_free(block);
}

// The C++ library calls these two, out of the linker's reach, so they are exported in the place of the real ones.
[[gnu::visibility("default")]] int pthread_create(pthread_t* thread, const pthread_attr_t* attributes,
                                                  void* (*procedure)(void*), void* argument) noexcept {
    if (!grant_request()) return EAGAIN;
    threads.fetch_add(1, kRelaxed);
    return hidden(pthread_create, "pthread_create")(thread, attributes, procedure, argument);
}

[[gnu::visibility("default")]] int pthread_join(pthread_t thread, void** result) {
    threads.fetch_sub(1, kRelaxed);
    return hidden(pthread_join, "pthread_join")(thread, result);
}

}  // extern "C"

// The array forms are left out: they come in pairs of their own, and the library has no use for them.

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return __wrap_malloc(size);
}

void* operator new(std::size_t size) {
    return or_throw(__wrap_malloc(size));
}

void* operator new(std::size_t size, std::align_val_t alignment) {
    return or_throw(grant_request() ? counted(std::aligned_alloc(static_cast<std::size_t>(alignment), size)) : nullptr);
}

void operator delete(void* block) noexcept {
    __wrap_free(block);
}

void operator delete(void* block, std::size_t) noexcept {
    __wrap_free(block);
}

void operator delete(void* block, std::align_val_t) noexcept {
    __wrap_free(block);
}

void operator delete(void* block, std::size_t, std::align_val_t) noexcept {
    __wrap_free(block);
}
