/*
 * Runs numbered items through a chain of stage functions, the caller's thread taking stage 0
 * inside run() and one long-lived thread taking each later stage. Progress is kept in counters
 * under one mutex, and one condition variable is notified after a change, so that each waiter
 * rechecks its own condition. run() returns once the workers have left the run, which lets the
 * next run reset the shared state.
 */
#include "formats/stage_pipeline.h"

#include <algorithm>
#include <stdexcept>

Stage_Pipeline::Stage_Pipeline(std::size_t slots, std::size_t stages)
    : slots_(slots == 0 ? 1 : slots), count_(stages == 0 ? 1 : stages), done_(count_, 0) {
    threads_.reserve(count_ - 1);
    try {
        for (std::size_t s = 1; s < count_; ++s) threads_.emplace_back(&Stage_Pipeline::serve, this, s);
    } catch (...) {  // no thread to be had: the ones started stop
        {
            std::lock_guard<std::mutex> lock(mutex_);
            closing_ = true;
        }
        changed_.notify_all();
        for (std::thread& t : threads_) t.join();
        throw;
    }
}

Stage_Pipeline::~Stage_Pipeline() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closing_ = true;
    }
    changed_.notify_all();
    for (std::thread& t : threads_) t.join();
}

void Stage_Pipeline::serve(std::size_t stage) {
    std::size_t seen = 0;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [&] { return closing_ || generation_ != seen; });
            if (closing_) return;
            // Remembering the run number keeps a thread that has finished a run from entering the
            // same run again while it waits for the next.
            seen = generation_;
        }
        work(stage);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++finished_;
        }
        changed_.notify_all();
    }
}

void Stage_Pipeline::work(std::size_t s) {
    for (std::size_t i = 0; i < items_; ++i) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // Stage 0 waits for a free slot: with 3 slots, item 3 needs slot 0 and starts once the
            // last stage has counted 1 item, item 0. A later stage waits until the stage before it
            // has finished item i.
            changed_.wait(lock, [&] {
                if (stopped_) return true;
                if (s > 0) return done_[s - 1] > i;
                return i < slots_ || done_[count_ - 1] > i - slots_;
            });
            if (stopped_) return;
        }
        bool ok = false;
        try {
            ok = (*stages_)[s](i, i % slots_);
        } catch (...) {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!error_) error_ = std::current_exception();
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!ok) {
                // After a throw error_ is already set, so failed_ marks a plain false return; if
                // both happen in one run, run() rethrows the exception.
                if (!error_) failed_ = true;
                stopped_ = true;
            } else {
                ++done_[s];
            }
        }
        changed_.notify_all();
        if (!ok) return;
    }
}

bool Stage_Pipeline::run(std::size_t items, const std::vector<Stage>& stages) {
    if (stages.size() != count_) throw std::logic_error("A pipeline run needs one function per stage.");
    if (items == 0) return true;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stages_ = &stages;
        items_ = items;
        std::fill(done_.begin(), done_.end(), 0);
        finished_ = 0;
        stopped_ = false;
        failed_ = false;
        error_ = nullptr;
        ++generation_;
    }
    changed_.notify_all();
    work(0);
    std::exception_ptr error;
    bool failed = false;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return finished_ == count_ - 1; });
        error = error_;
        failed = failed_;
        stages_ = nullptr;
    }
    if (error) std::rethrow_exception(error);
    return !failed;
}
