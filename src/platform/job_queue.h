#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "platform/event.h"

namespace trelvideo {

// A call to make on some thread of a pool. The procedure must not throw.
struct Job {
    void (*procedure)(void* argument) = nullptr;
    void* argument = nullptr;
    Event* done_event = nullptr;  // set once the procedure has returned
    const void* tag = nullptr;    // groups related jobs; may be null
};

// The job that calls Procedure(argument).
template <auto Procedure, class Argument>
Job make_job(Argument& argument, const void* tag = nullptr) {
    return {[](void* erased) { Procedure(*static_cast<Argument*>(erased)); }, &argument, nullptr, tag};
}

// Waiting jobs, oldest first, in room that is allocated once. The owner provides the lock.
struct JobQueue {
    explicit JobQueue(std::size_t room) : capacity(room) { jobs.reserve(room); }

    std::size_t capacity;
    std::vector<Job> jobs;
};

// False when the queue is full.
bool jobqueue_push(JobQueue& queue, const Job& job);

// The oldest job that bears `tag`, if there is one.
std::optional<Job> jobqueue_pop_tagged(JobQueue& queue, const void* tag);

// The oldest job that bears `preferred_tag`, or else the oldest of all. Jobs of one tag always leave in order.
std::optional<Job> jobqueue_pop(JobQueue& queue, const void* preferred_tag);

}  // namespace trelvideo
