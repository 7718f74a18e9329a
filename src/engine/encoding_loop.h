#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

#include "platform/thread_pool.h"

namespace trelvideo {

// Decides where and when pictures are coded: as a job on a thread of its own while frames arrive, on the host's thread
// during a flush, and never in two places at once. Whichever thread that is, is the picture thread.
class EncodingLoop {
public:
    enum class Step { Coded, NothingToCode, Failed };

    // Both run on the picture thread. An exception from `code_next_picture` counts as Failed, after which it is never
    // called again; `on_failure` runs once, before any thread learns of the failure from the loop.
    EncodingLoop(std::function<Step()> code_next_picture, std::function<void()> on_failure);
    ~EncodingLoop() { wait(); }

    EncodingLoop(const EncodingLoop&) = delete;
    EncodingLoop& operator=(const EncodingLoop&) = delete;

    // For the host's thread

    // Makes sure that the loop job will find a frame that has just been queued.
    void start();

    // Returns when the loop job has coded all that it can.
    void wait() { job_group_wait(loop_group_); }

    // Codes all that can be coded on the calling thread.
    void run_here();

    // Waits until more than `count` frames have gone back to the input pool; false when the loop fails instead.
    bool wait_for_released_frame(std::uint64_t count);

    // For either thread

    std::uint64_t released_frames() const;
    void note_released_frame();

    bool failed() const;
    // On the picture thread.
    void fail();

private:
    static void loop_job(EncodingLoop& loop);
    void encode_queued_pictures() noexcept;
    bool try_to_leave();

    std::function<Step()> code_next_picture_;
    std::function<void()> on_failure_;

    mutable std::mutex mutex_;  // guards the four fields below, and is never held while a picture is coded
    bool job_running_ = false;
    bool frame_arrived_ = false;  // since the running job last looked
    bool failed_ = false;
    std::uint64_t released_frames_ = 0;
    std::condition_variable released_or_failed_;

    ThreadPool loop_pool_{1};
    JobGroup loop_group_{loop_pool_, 1};
};

}  // namespace trelvideo
