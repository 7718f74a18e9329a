#include "platform/thread_pool.h"

#include <optional>

#include "platform/entry_point.h"

namespace trelvideo {
namespace {

void run(const Job& job) {
    job.procedure(job.argument);
    if (job.done_event) job.done_event->set();
}

// Sleeps until there is a job; none means that the pool stops.
std::optional<Job> wait_for_job(ThreadPool& pool, const void* last_tag) {
    std::unique_lock lock(pool.mutex);
    pool.wake.wait(lock, [&pool] { return pool.stop || !pool.queue.jobs.empty(); });
    return pool.stop ? std::nullopt : jobqueue_pop(pool.queue, last_tag);
}

TRELVIDEO_ENTRY_POINT void worker_thread_proc(ThreadPool* pool) {
    const void* last_tag = nullptr;
    while (const std::optional<Job> job = wait_for_job(*pool, last_tag)) {
        last_tag = job->tag;
        run(*job);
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

bool enqueue(ThreadPool& pool, const Job& job) {
    const std::lock_guard lock(pool.mutex);
    return jobqueue_push(pool.queue, job);
}

std::optional<Job> dequeue_tagged(ThreadPool& pool, const void* tag) {
    const std::lock_guard lock(pool.mutex);
    return jobqueue_pop_tagged(pool.queue, tag);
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
    const std::optional<Job> job = dequeue_tagged(pool, tag);
    if (job) run(*job);
    return job.has_value();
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
