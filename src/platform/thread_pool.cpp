#include "platform/thread_pool.h"

#include <chrono>
#include <optional>

#include "platform/entry_point.h"

namespace trelvideo {
namespace {

void run(const Job& job) {
    job.procedure(job.argument);
    if (job.done_event) job.done_event->set();
}

// Jobs come in quick succession, and waking a thread takes as long as a short one. So a thread with nothing to do keeps
// asking for a moment before it sleeps. False when the moment has passed.
template <class Condition>
bool poll_briefly(Condition&& condition) {
    constexpr std::chrono::microseconds kPatience(250);
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

// `pop` is jobqueue_pop or jobqueue_pop_tagged.
template <class Pop>
std::optional<Job> dequeue(ThreadPool& pool, Pop pop, const void* tag) {
    if (!pool.has_jobs) return std::nullopt;
    const std::lock_guard lock(pool.mutex);
    if (pool.stop) return std::nullopt;
    const std::optional<Job> job = pop(pool.queue, tag);
    pool.has_jobs = !pool.queue.jobs.empty();
    return job;
}

bool enqueue(ThreadPool& pool, const Job& job) {
    const std::lock_guard lock(pool.mutex);
    if (!jobqueue_push(pool.queue, job)) return false;
    pool.has_jobs = true;
    return true;
}

// False when the pool stops.
bool sleep_until_there_are_jobs(ThreadPool& pool) {
    std::unique_lock lock(pool.mutex);
    pool.wake.wait(lock, [&pool] { return pool.stop || pool.has_jobs; });
    return !pool.stop;
}

TRELVIDEO_ENTRY_POINT void worker_thread_proc(ThreadPool* pool) {
    const void* last_tag = nullptr;
    const auto run_one = [&] {
        const std::optional<Job> job = dequeue(*pool, jobqueue_pop, last_tag);
        if (!job) return false;
        last_tag = job->tag;
        run(*job);
        return true;
    };
    while (sleep_until_there_are_jobs(*pool)) {
        while (poll_briefly(run_one)) continue;
    }
}

void stop_workers(ThreadPool& pool) {
    {
        const std::lock_guard lock(pool.mutex);
        pool.stop = true;
    }
    pool.wake.notify_all();
    for (std::thread& worker : pool.workers) worker.join();
}

}  // namespace

ThreadPool::ThreadPool(int worker_count, std::size_t queue_room) : queue(queue_room) {
    workers.reserve(worker_count);
    try {
        for (int i = 0; i < worker_count; ++i) workers.emplace_back(worker_thread_proc, this);
    } catch (...) {
        stop_workers(*this);
        throw;
    }
}

ThreadPool::~ThreadPool() {
    stop_workers(*this);
}

void thread_pool_submit(ThreadPool& pool, const Job& job) {
    if (!pool.workers.empty() && enqueue(pool, job)) {
        pool.wake.notify_one();
    } else {
        run(job);
    }
}

bool thread_pool_help_one(ThreadPool& pool, const void* tag) {
    const std::optional<Job> job = dequeue(pool, jobqueue_pop_tagged, tag);
    if (job) run(*job);
    return job.has_value();
}

void thread_pool_help_until(ThreadPool& pool, const void* tag, const Event& done) {
    const auto done_or_helped = [&] { return done.is_set() || thread_pool_help_one(pool, tag); };
    while (!done.is_set() && poll_briefly(done_or_helped)) continue;
    done.wait();
}

bool job_group_submit(JobGroup& group, Job job) {
    if (group.submitted == group.done_events.size()) return false;
    job.done_event = &group.done_events[group.submitted++];
    job.done_event->reset();
    thread_pool_submit(group.pool, job);
    return true;
}

void job_group_wait(JobGroup& group) {
    for (std::size_t i = 0; i < group.submitted; ++i) group.done_events[i].wait();
    group.submitted = 0;
}

}  // namespace trelvideo
