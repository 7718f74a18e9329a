/*
 * Checks which queued job a thread takes next, who runs a job that finds the queue full, and when
 * a group's wait returns. The scheduling tests hold the only worker at a gate, queue probes behind
 * it, then open the gate and read the order in which they ran. That order is a plain vector
 * without a lock, so the probes must run one at a time.
 */
#include "platform/thread_pool.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace trelvideo {
namespace {

// Keeps a worker busy until the test lets it go.
struct Gate {
    Event entered;
    Event open;
};

void pass_gate(Gate& gate) {
    gate.entered.set();
    gate.open.wait();
}

// Notes when and where it ran.
struct Probe {
    int id;
    std::vector<int>* order;
    std::thread::id thread{};
};

void run_probe(Probe& probe) {
    probe.order->push_back(probe.id);
    probe.thread = std::this_thread::get_id();
}

void increment(std::atomic<int>& counter) {
    ++counter;
}

TEST(ThreadPool, AWorkerPrefersTheTagOfItsLastJobAndOtherwiseTakesTheOldest) {
    // Tags are compared by address, so two equal zeros still make two tags.
    const int tag_a = 0;
    const int tag_b = 0;
    ThreadPool pool(1);
    JobGroup group(pool, 5);
    Gate gate;
    job_group_submit(group, make_job<pass_gate>(gate, &tag_b));
    gate.entered.wait();

    std::vector<int> order;
    std::vector<Probe> probes = {{0, &order}, {1, &order}, {2, &order}, {3, &order}};
    // The gate job carried tag_b, so 2 goes first. With no tag_b left, the oldest, 0, follows; its
    // tag_a then lets 3 pass the older 1.
    const std::vector<const void*> tags = {&tag_a, nullptr, &tag_b, &tag_a};
    for (Probe& probe : probes) job_group_submit(group, make_job<run_probe>(probe, tags[probe.id]));
    gate.open.set();
    job_group_wait(group);

    EXPECT_THAT(order, testing::ElementsAre(2, 0, 3, 1));
}

TEST(ThreadPool, TheCallerRunsWhatTheQueueCannotHoldAndHelpsOnlyWithItsOwnTag) {
    const int own = 0;
    const int other = 0;
    ThreadPool pool(1, 2);
    JobGroup group(pool, 4);
    Gate gate;
    job_group_submit(group, make_job<pass_gate>(gate));
    gate.entered.wait();

    std::vector<int> order;
    Probe others{0, &order};
    Probe ours{1, &order};
    Probe overflowing{2, &order};
    job_group_submit(group, make_job<run_probe>(others, &other));
    job_group_submit(group, make_job<run_probe>(ours, &own));
    job_group_submit(group, make_job<run_probe>(overflowing));
    // The queue of two is full with `others` and `ours`, so 2 has already run within its submit.
    // Helping passes over the older `others` because of its tag.
    EXPECT_TRUE(thread_pool_help_one(pool, &own));
    EXPECT_FALSE(thread_pool_help_one(pool, &own));
    gate.open.set();
    job_group_wait(group);

    EXPECT_THAT(order, testing::ElementsAre(2, 1, 0));
    EXPECT_EQ(overflowing.thread, std::this_thread::get_id());
    EXPECT_EQ(ours.thread, std::this_thread::get_id());
    EXPECT_NE(others.thread, std::this_thread::get_id());
}

TEST(JobGroup, WaitsForEveryJobOfEachBatchAndRefusesOneTooMany) {
    constexpr int kBatch = 100;
    ThreadPool pool(4);
    JobGroup group(pool, kBatch);
    std::atomic<int> done = 0;
    for (int batch = 1; batch <= 50; ++batch) {
        for (int i = 0; i < kBatch; ++i) ASSERT_TRUE(job_group_submit(group, make_job<increment>(done)));
        // The group stays full until it is waited for, even if some jobs have finished. A refused
        // job that ran all the same would spoil the total, 300 after batch 3.
        EXPECT_FALSE(job_group_submit(group, make_job<increment>(done)));
        job_group_wait(group);
        ASSERT_EQ(done, batch * kBatch);
    }
}

}  // namespace
}  // namespace trelvideo
