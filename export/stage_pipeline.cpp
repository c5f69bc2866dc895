/*
 * Runs one loop per stage over the same items, the loops meeting only through `done` and `stopped`
 * under one mutex. A stage waits for the stage before it, and stage 0 for the last one, which
 * frees slots. Stage calls run outside the lock, so they overlap.
 */
#include "export/stage_pipeline.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

// Zero slots count as 1, since i % slots_ would divide by zero.
Stage_Pipeline::Stage_Pipeline(std::size_t slots, std::vector<Stage> stages)
    : slots_(slots == 0 ? 1 : slots), stages_(std::move(stages)) {}

bool Stage_Pipeline::run(std::size_t items) {
    const std::size_t count = stages_.size();
    if (count == 0 || items == 0) return true;

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::size_t> done(count, 0);  // items each stage has finished
    bool stopped = false;
    bool failed = false;
    std::exception_ptr error;

    auto work = [&](std::size_t s) {
        for (std::size_t i = 0; i < items; ++i) {
            {
                std::unique_lock<std::mutex> lock(mutex);
                changed.wait(lock, [&] {
                    if (stopped) return true;
                    if (s > 0) return done[s - 1] > i;
                    // With 3 slots, item 5 waits until done exceeds 2, so item 2 has left slot 2;
                    // testing i < slots_ first keeps the unsigned subtraction from wrapping.
                    return i < slots_ || done[count - 1] > i - slots_;
                });
                if (stopped) return;
            }
            bool ok = false;
            try {
                ok = stages_[s](i, i % slots_);
            } catch (...) {
                std::lock_guard<std::mutex> lock(mutex);
                // `ok` is still false here, so the code below stops the run.
                if (!error) error = std::current_exception();
            }
            std::lock_guard<std::mutex> lock(mutex);
            if (!ok) {
                if (!error) failed = true;
                stopped = true;
            } else {
                ++done[s];
            }
            changed.notify_all();
            if (stopped) return;
        }
    };

    std::vector<std::thread> threads;
    threads.reserve(count - 1);
    try {
        for (std::size_t s = 1; s < count; ++s) threads.emplace_back(work, s);
    } catch (...) {  // no thread to be had: the ones started stop, and the run fails
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopped = true;
            changed.notify_all();
        }
        // Joined before the locals they reference go; destroying a joinable thread would terminate
        // the program.
        for (std::thread& t : threads) t.join();
        throw;
    }
    work(0);
    for (std::thread& t : threads) t.join();
    if (error) std::rethrow_exception(error);
    return !failed;
}
