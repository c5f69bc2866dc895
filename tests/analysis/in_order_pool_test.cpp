// The pool that picks the records of a list: results taken in list order whatever the number of
// threads, the order the items are begun in and however long each takes, no more items at work
// or waiting than its bounds, and the first failing item in list order thrown in its turn.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "analysis/in_order_pool.h"

namespace {

// A few hundred microseconds of work that varies from item to item, so that later items often
// finish first.
void work_a_while(std::size_t i) {
    std::this_thread::sleep_for(std::chrono::microseconds(100 * ((i * 7) % 5)));
}

TEST(InOrderPool, ResultsInListOrderWithinTheBounds) {
    for (unsigned threads : {1u, 3u, 8u}) {
        const std::size_t count = 40, ahead = 2 * threads;
        std::atomic<int> at_work{0}, most_at_work{0};
        std::atomic<std::size_t> made{0};
        std::size_t taken_count = 0, most_waiting = 0;
        std::vector<std::size_t> taken;
        run_in_order<std::string>(
            count, threads, ahead,
            [&](std::size_t i) {
                const int now = ++at_work;
                int seen = most_at_work.load();
                while (now > seen && !most_at_work.compare_exchange_weak(seen, now)) {}
                work_a_while(i);
                --at_work;
                ++made;
                return std::to_string(i * i);
            },
            [&](std::size_t i, std::string& r) {
                EXPECT_EQ(r, std::to_string(i * i));
                taken.push_back(i);
                ++taken_count;
                most_waiting = std::max(most_waiting, made.load() - taken_count);
            });
        std::vector<std::size_t> in_order(count);
        for (std::size_t i = 0; i < count; ++i) in_order[i] = i;
        EXPECT_EQ(taken, in_order) << threads << " threads";
        EXPECT_LE(most_at_work.load(), static_cast<int>(threads)) << threads << " threads";
        EXPECT_LE(most_waiting, ahead) << threads << " threads";
    }
}

// Begun in another order (here each run of `ahead` items from its end), the items are still
// taken in list order; a failure is thrown in its turn even when a later item failed first.
TEST(InOrderPool, BegunInAnotherOrderTakenInListOrder) {
    for (unsigned threads : {1u, 4u}) {
        const std::size_t count = 30, ahead = 10;
        std::vector<std::size_t> backwards(count);
        for (std::size_t i = 0; i < count; ++i) backwards[i] = (i / ahead) * ahead + (ahead - 1 - i % ahead);
        std::vector<std::size_t> taken;
        std::atomic<int> at_work{0}, most_at_work{0};
        std::mutex lock;
        std::vector<std::size_t> begun;
        run_in_order<std::size_t>(
            count, threads, ahead,
            [&](std::size_t i) {
                {
                    std::lock_guard<std::mutex> hold(lock);
                    begun.push_back(i);
                }
                const int now = ++at_work;
                int seen = most_at_work.load();
                while (now > seen && !most_at_work.compare_exchange_weak(seen, now)) {}
                work_a_while(i);
                --at_work;
                return 3 * i;
            },
            [&](std::size_t i, std::size_t& r) {
                EXPECT_EQ(r, 3 * i);
                taken.push_back(i);
            },
            backwards);
        ASSERT_EQ(taken.size(), count) << threads << " threads";
        for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(taken[i], i);
        EXPECT_LE(most_at_work.load(), static_cast<int>(threads));
        if (threads == 1) {
            EXPECT_EQ(begun, backwards);  // begun in that order
        }

        // An order that moves an item out of its run is not followed: the list order is.
        begun.clear();
        taken.clear();
        std::vector<std::size_t> reversed(count);
        for (std::size_t i = 0; i < count; ++i) reversed[i] = count - 1 - i;
        run_in_order<std::size_t>(
            count, 1, ahead,
            [&](std::size_t i) {
                begun.push_back(i);
                return i;
            },
            [&](std::size_t i, std::size_t&) { taken.push_back(i); }, reversed);
        EXPECT_EQ(begun, taken);
        EXPECT_EQ(taken.size(), count);

        taken.clear();
        std::atomic<bool> late_failed{false};
        try {
            run_in_order<std::size_t>(
                count, threads, ahead,
                [&](std::size_t i) {
                    if (i == 7) late_failed = true, throw std::invalid_argument("item 7");
                    if (i == 3) throw std::invalid_argument("item 3");
                    return i;
                },
                [&](std::size_t i, std::size_t&) { taken.push_back(i); }, backwards);
            ADD_FAILURE() << "no exception";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "item 3");
        }
        EXPECT_TRUE(late_failed.load());  // begun before item 3, it failed first
        EXPECT_EQ(taken, (std::vector<std::size_t>{0, 1, 2})) << threads << " threads";
    }
}

TEST(InOrderPool, AFailureIsThrownInItsTurnAndEndsTheWork) {
    for (unsigned threads : {1u, 4u}) {
        const std::size_t ahead = 6;
        std::vector<std::size_t> taken;
        std::mutex lock;
        std::size_t last_begun = 0;
        try {
            run_in_order<std::size_t>(
                50, threads, ahead,
                [&](std::size_t i) {
                    {
                        std::lock_guard<std::mutex> hold(lock);
                        last_begun = std::max(last_begun, i);
                    }
                    work_a_while(50 - i);  // the later items quicker: they finish before the failure
                    if (i == 13 || i == 15) throw std::invalid_argument("item " + std::to_string(i));
                    return i;
                },
                [&](std::size_t i, std::size_t&) { taken.push_back(i); });
            ADD_FAILURE() << "no exception";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "item 13");
        }
        ASSERT_EQ(taken.size(), 13u) << threads << " threads";
        EXPECT_EQ(taken.back(), 12u);
        EXPECT_LT(last_begun, 13 + ahead) << threads << " threads";

        // A refusal while taking leaves at once.
        taken.clear();
        EXPECT_THROW(run_in_order<std::size_t>(
                         50, threads, ahead, [&](std::size_t i) { return i; },
                         [&](std::size_t i, std::size_t&) {
                             taken.push_back(i);
                             if (i == 5) throw std::runtime_error("full");
                         }),
                     std::runtime_error);
        EXPECT_EQ(taken.size(), 6u);
    }
}

}  // namespace

// Every command's threads: at most 8, and fewer when the records are large, so that the
// records held at once come to about 1 GB.
TEST(InOrderPool, ThreadsBoundedByTheRecordsHeldAtOnce) {
    const unsigned cores = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
    EXPECT_EQ(record_threads(0), cores);
    EXPECT_EQ(record_threads(100 << 20), std::min(cores, 10u));
    EXPECT_EQ(record_threads(std::uint64_t(400) << 20), std::min(cores, 2u));
    EXPECT_EQ(record_threads(std::uint64_t(1) << 30), 1u);
    EXPECT_EQ(record_threads(std::uint64_t(5) << 30), 1u);
    EXPECT_EQ(record_threads(1, 3), std::min(cores, 3u));
    for (std::uint64_t size : {std::uint64_t(1) << 20, std::uint64_t(300) << 20, std::uint64_t(700) << 20})
        EXPECT_LE(record_threads(size) * size, records_held_at_once) << size;
}
