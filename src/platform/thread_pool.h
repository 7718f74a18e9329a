#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/event.h"
#include "platform/job_queue.h"

namespace trelvideo {

inline constexpr std::size_t kDefaultQueueRoom = 63;

// Worker threads over one job queue: the only place where the library creates threads. A worker prefers jobs with
// the tag of the one it ran last, whose data its caches still hold.
struct ThreadPool {
    // Throws std::system_error or std::bad_alloc, leaving no thread behind.
    explicit ThreadPool(int worker_count, std::size_t queue_room = kDefaultQueueRoom);
    // Lets running jobs finish and drops the queued ones.
    ~ThreadPool();

    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    std::mutex mutex;  // never held while a job runs
    std::condition_variable wake;
    JobQueue queue;                      // guarded by mutex
    bool stop = false;                   // likewise
    std::atomic<bool> has_jobs = false;  // changes under mutex; lets a polling thread leave the mutex alone
    std::vector<std::thread> workers;
};

// Queues the job and wakes a worker. When the queue is full the job runs at once, on the calling thread.
void thread_pool_submit(ThreadPool& pool, const Job& job);

// Runs the oldest queued job that bears `tag` on the calling thread; false when there is none.
bool thread_pool_help_one(ThreadPool& pool, const void* tag);

// How a job waits for other jobs of its own pool: it runs those that bear `tag` for as long as there are any, so that
// the pool cannot stall with every worker waiting.
void thread_pool_help_until(ThreadPool& pool, const void* tag, const Event& done);

// A batch of jobs that one thread submits and then waits for. It must be waited for before it is destroyed.
struct JobGroup {
    JobGroup(ThreadPool& thread_pool, std::size_t max_jobs) : pool(thread_pool), done_events(max_jobs) {}

    ThreadPool& pool;
    std::vector<Event> done_events;
    std::size_t submitted = 0;
};

// False, and the job does not run, when the batch is full.
bool job_group_submit(JobGroup& group, Job job);

// Returns when every job of the batch is done; a new batch may then begin.
void job_group_wait(JobGroup& group);

}  // namespace trelvideo
