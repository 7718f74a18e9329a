#include "platform/job_queue.h"

#include <algorithm>

namespace trelvideo {
namespace {

std::optional<Job> take(JobQueue& queue, std::vector<Job>::iterator position) {
    if (position == queue.jobs.end()) return std::nullopt;
    const Job job = *position;
    queue.jobs.erase(position);
    return job;
}

}  // namespace

bool jobqueue_push(JobQueue& queue, const Job& job) {
    if (queue.jobs.size() == queue.capacity) return false;
    queue.jobs.push_back(job);
    return true;
}

std::optional<Job> jobqueue_pop_tagged(JobQueue& queue, const void* tag) {
    if (!tag) return std::nullopt;
    return take(queue, std::ranges::find(queue.jobs, tag, &Job::tag));
}

std::optional<Job> jobqueue_pop(JobQueue& queue, const void* preferred_tag) {
    if (const std::optional<Job> preferred = jobqueue_pop_tagged(queue, preferred_tag)) return preferred;
    return take(queue, queue.jobs.begin());
}

}  // namespace trelvideo
