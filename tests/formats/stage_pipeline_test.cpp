// The pipeline of the SEG-Y export: items in order through its stages, a slot never refilled
// before the last stage is done with it, a stage's exception carried to the caller, and the
// threads serving run after run. Built alone under ThreadSanitizer in CI (.ci/run).

#include "formats/stage_pipeline.h"

#include <atomic>
#include <chrono>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

void pause(std::mt19937& random) {
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 200));
}

TEST(StagePipeline, SlotsAreNotRefilledBeforeTheLastStageReleasesThem) {
    // Each slot holds the item it was filled with; every later stage checks it, at uneven speeds,
    // so a slot taken again too early shows as another item's number.
    constexpr std::size_t slots = 3;
    constexpr std::size_t items = 300;
    Stage_Pipeline pipeline(slots, 3);
    for (int run = 0; run < 3; ++run) {
        std::vector<std::size_t> slot_item(slots, 0);
        std::vector<std::size_t> written;
        std::mt19937 r0(1), r1(2), r2(3);
        std::atomic<int> wrong{0};
        const std::vector<Stage_Pipeline::Stage> stages = {
            [&](std::size_t item, std::size_t slot) {
                slot_item[slot] = item;
                if (run == 1) pause(r0);
                return true;
            },
            [&](std::size_t item, std::size_t slot) {
                if (run == 2) pause(r1);
                if (slot_item[slot] != item) ++wrong;
                return true;
            },
            [&](std::size_t item, std::size_t slot) {
                if (run == 0) pause(r2);
                if (slot_item[slot] != item) ++wrong;
                written.push_back(item);
                return true;
            },
        };
        ASSERT_TRUE(pipeline.run(items, stages));
        EXPECT_EQ(wrong.load(), 0) << "run " << run;
        ASSERT_EQ(written.size(), items);
        for (std::size_t i = 0; i < items; ++i) ASSERT_EQ(written[i], i);
    }
}

TEST(StagePipeline, AStageThatThrowsStopsTheRunAndReachesTheCaller) {
    Stage_Pipeline pipeline(3, 3);
    for (std::size_t failing = 0; failing < 3; ++failing) {
        SCOPED_TRACE("stage " + std::to_string(failing));
        std::vector<std::size_t> written;
        auto stage = [&](std::size_t s) {
            return [&, s](std::size_t item, std::size_t) {
                if (s == failing && item == 5) throw std::invalid_argument("item 5 cannot be had");
                if (s == 2) written.push_back(item);
                return true;
            };
        };
        const std::vector<Stage_Pipeline::Stage> stages = {stage(0), stage(1), stage(2)};
        try {
            pipeline.run(20, stages);
            ADD_FAILURE() << "the run ended without the exception";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "item 5 cannot be had");
        }
        // The items before it at most, in order (the others stop with the item they hold).
        ASSERT_LE(written.size(), 5u);
        for (std::size_t i = 0; i < written.size(); ++i) EXPECT_EQ(written[i], i);

        // The threads serve the next run as before.
        written.clear();
        const std::vector<Stage_Pipeline::Stage> sound = {
            [](std::size_t, std::size_t) { return true; }, [](std::size_t, std::size_t) { return true; },
            [&](std::size_t item, std::size_t) {
                written.push_back(item);
                return true;
            }};
        EXPECT_TRUE(pipeline.run(7, sound));
        EXPECT_EQ(written.size(), 7u);
    }
}

TEST(StagePipeline, AStageThatFailsEndsTheRunFalse) {
    Stage_Pipeline pipeline(2, 2);
    std::size_t seen = 0;
    const std::vector<Stage_Pipeline::Stage> stages = {
        [&](std::size_t, std::size_t) {
            ++seen;
            return true;
        },
        [](std::size_t item, std::size_t) { return item < 3; }};
    EXPECT_FALSE(pipeline.run(100, stages));
    EXPECT_LE(seen, 6u);  // the first stage stops soon after: at most two slots ahead
    EXPECT_TRUE(pipeline.run(0, stages));
}

}  // namespace
