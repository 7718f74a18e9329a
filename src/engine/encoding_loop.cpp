#include "engine/encoding_loop.h"

#include <exception>
#include <utility>

#include "kernels/cpu.h"

namespace trelvideo {

EncodingLoop::EncodingLoop(std::function<Step()> code_next_picture, std::function<void()> on_failure)
    : code_next_picture_(std::move(code_next_picture)), on_failure_(std::move(on_failure)) {}

// One lock decides here whether a job is needed and in try_to_leave whether the job may end, so no frame falls between.
void EncodingLoop::start() {
    {
        const std::lock_guard lock(mutex_);
        frame_arrived_ = job_running_;
        if (std::exchange(job_running_, true)) return;
    }
    wait();
    job_group_submit(loop_group_, make_job<loop_job>(*this));
}

bool EncodingLoop::try_to_leave() {
    const std::lock_guard lock(mutex_);
    job_running_ = std::exchange(frame_arrived_, false);
    return !job_running_;
}

void EncodingLoop::loop_job(EncodingLoop& loop) {
    do {
        loop.encode_queued_pictures();
    } while (!loop.try_to_leave());
}

void EncodingLoop::run_here() {
    wait();
    encode_queued_pictures();
}

void EncodingLoop::encode_queued_pictures() noexcept {
    if (failed()) return;
    try {
        Step step = Step::Coded;
        while (step == Step::Coded) step = code_next_picture_();
        if (step == Step::Failed) fail();
    } catch (const std::exception&) {
        fail();
    }
    simd_state_reset();
}

bool EncodingLoop::wait_for_released_frame(std::uint64_t count) {
    std::unique_lock lock(mutex_);
    released_or_failed_.wait(lock, [&] { return failed_ || released_frames_ > count; });
    return !failed_;
}

std::uint64_t EncodingLoop::released_frames() const {
    const std::lock_guard lock(mutex_);
    return released_frames_;
}

void EncodingLoop::note_released_frame() {
    const std::lock_guard lock(mutex_);
    ++released_frames_;
    released_or_failed_.notify_one();
}

bool EncodingLoop::failed() const {
    const std::lock_guard lock(mutex_);
    return failed_;
}

// Only the picture thread sets the flag, so it can test it first without the lock.
void EncodingLoop::fail() {
    if (failed()) return;
    on_failure_();
    const std::lock_guard lock(mutex_);
    failed_ = true;
    released_or_failed_.notify_one();
}

}  // namespace trelvideo
