#ifndef QUARRIX_ANALYSIS_IN_ORDER_POOL_H
#define QUARRIX_ANALYSIS_IN_ORDER_POOL_H

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

// Work on the items of a list in parallel, its results taken in list order.

// The threads for such a pool: one per core, at most `most`.
inline unsigned pool_threads(unsigned most) {
    const unsigned cores = std::thread::hardware_concurrency();
    return std::max(1u, std::min(cores == 0 ? 1u : cores, most));
}

// The records the threads of a list hold at once come to about this many bytes at most.
constexpr std::uint64_t records_held_at_once = std::uint64_t(1) << 30;

// The threads for a pool whose items each hold one record of at most `largest_record` bytes:
// one per core, at most `most` (8 for every command), and fewer when the records are large, so
// that the records held at once come to about records_held_at_once; never fewer than one.
inline unsigned record_threads(std::uint64_t largest_record, unsigned most = 8) {
    const unsigned threads = pool_threads(most);
    if (largest_record == 0) return threads;
    const std::uint64_t fit = records_held_at_once / largest_record;
    return static_cast<unsigned>(std::max<std::uint64_t>(1, std::min<std::uint64_t>(threads, fit)));
}

// make(i) runs for every item i of [0, count) on up to `threads` threads of a pool, so at most
// `threads` items are being made at once; take(i, result) runs on the calling thread, one call
// at a time, for i = 0, 1, ... in order. The results, and everything take() does with them, are
// the same whatever the number of threads, as long as make(i) depends only on i.
//
// The items are begun in list order, or in `begin_order` (a permutation of the items that
// reorders them only within each run of `ahead` items: [0, ahead), [ahead, 2 ahead), ...; the
// longest first keep the threads busy to the end), each only while it lies fewer than `ahead`
// items past the next one to be taken: at most `ahead` results are held at once, however long
// the list.
//
// An exception thrown by make(i) is thrown again from here in item i's turn, once every item
// before it has been taken (no item after it is begun from then on); one thrown by take()
// leaves at once, no item begun after it. Either way the pool's threads have ended when this
// returns or throws.
//
// Example:
//   run_in_order<Picked>(files.size(), 4, 8, [&](std::size_t i) { return pick(files[i]); },
//                        [&](std::size_t, Picked& p) { write(p); });
template <class Result, class Make, class Take>
void run_in_order(std::size_t count, unsigned threads, std::size_t ahead, Make make, Take take,
                  const std::vector<std::size_t>& begin_order = {}) {
    if (count == 0) return;
    if (threads == 0) threads = 1;
    if (threads > count) threads = static_cast<unsigned>(count);
    if (ahead == 0) ahead = 1;
    // An order that moves an item out of its run is not followed (its items could wait for
    // room that never comes).
    bool ordered = begin_order.size() == count;
    for (std::size_t p = 0; ordered && p < count; ++p) ordered = begin_order[p] / ahead == p / ahead;
    if (!ordered && ahead < threads) ahead = threads;

    std::mutex lock;
    std::condition_variable made, taken;
    std::vector<std::optional<Result>> results(count);
    std::vector<std::exception_ptr> errors(count);
    std::vector<char> finished(count, 0);
    std::size_t next = 0;          // the next place in the begin order
    std::size_t turn = 0;          // the next item to take
    std::size_t failed = count;    // the first item in list order that failed
    bool stop = false;

    auto work = [&] {
        for (;;) {
            std::size_t i = 0;
            {
                std::unique_lock<std::mutex> hold(lock);
                for (;;) {
                    auto item = [&] { return ordered ? begin_order[next] : next; };
                    taken.wait(hold, [&] { return stop || next >= count || item() < turn + ahead; });
                    if (stop || next >= count) return;
                    i = item();
                    ++next;
                    if (i < failed) break;
                    finished[i] = 1;  // after a failure in list order: never made nor taken
                }
            }
            std::optional<Result> result;
            std::exception_ptr error;
            try {
                result.emplace(make(i));
            } catch (...) {
                error = std::current_exception();
            }
            {
                std::lock_guard<std::mutex> hold(lock);
                results[i] = std::move(result);
                errors[i] = error;
                finished[i] = 1;
                if (error && i < failed) failed = i;
            }
            made.notify_one();
        }
    };

    std::vector<std::thread> pool;
    // Stops the pool and waits for it, however the loop below leaves.
    struct Joiner {
        std::vector<std::thread>& pool;
        std::mutex& lock;
        std::condition_variable& taken;
        bool& stop;
        ~Joiner() {
            {
                std::lock_guard<std::mutex> hold(lock);
                stop = true;
            }
            taken.notify_all();
            for (std::thread& t : pool) t.join();
        }
    } joiner{pool, lock, taken, stop};
    for (unsigned t = 0; t < threads; ++t) {
        try {
            pool.emplace_back(work);
        } catch (const std::system_error&) {
            break;  // the threads begun do the work; with none, the calling thread does
        }
    }

    for (std::size_t i = 0; i < count; ++i) {
        std::optional<Result> result;
        std::exception_ptr error;
        if (pool.empty()) {
            result.emplace(make(i));
        } else {
            std::unique_lock<std::mutex> hold(lock);
            made.wait(hold, [&] { return finished[i] != 0; });
            result = std::move(results[i]);
            results[i].reset();
            error = errors[i];
            turn = i + 1;
        }
        if (error) std::rethrow_exception(error);
        taken.notify_all();
        take(i, *result);
    }
}

#endif
