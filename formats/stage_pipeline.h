#ifndef QUARRIX_FORMATS_STAGE_PIPELINE_H
#define QUARRIX_FORMATS_STAGE_PIPELINE_H

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// Items 0, 1, ... n-1 through a chain of stages, each stage on its own thread (the first on the
// calling thread), in item order, with at most `slots` items in flight: item i uses buffer
// slot i % slots, which stage 0 may take again only when the last stage is done with item
// i - slots. So reading one group of traces, converting the one before and writing the one
// before that overlap, while memory stays at `slots` groups.
//
// The threads start with the pipeline and serve every run() until it is destroyed, so that a
// list of many small records does not start threads for each. A run ends when every stage is
// done with every item; the next run starts again at item 0 and slot 0.
//
// A stage that throws stops the run: the other stages finish the item they hold and stop, and
// run() rethrows the first exception on the calling thread. A stage may also stop the run by
// returning false (a failed write); run() then returns false.
class Stage_Pipeline {
public:
    using Stage = std::function<bool(std::size_t item, std::size_t slot)>;

    // Starts the threads of stages 1 to stages - 1; throws when they cannot be had.
    Stage_Pipeline(std::size_t slots, std::size_t stages);
    ~Stage_Pipeline();
    Stage_Pipeline(const Stage_Pipeline&) = delete;
    Stage_Pipeline& operator=(const Stage_Pipeline&) = delete;

    // `stages` holds one function per stage.
    bool run(std::size_t items, const std::vector<Stage>& stages);

private:
    void serve(std::size_t stage);
    void work(std::size_t stage);

    std::size_t slots_;
    std::size_t count_;
    std::vector<std::thread> threads_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t generation_ = 0;  // one more for each run
    bool closing_ = false;
    // The current run.
    const std::vector<Stage>* stages_ = nullptr;
    std::size_t items_ = 0;
    std::vector<std::size_t> done_;  // items each stage has finished
    std::size_t finished_ = 0;       // threads done with the run
    bool stopped_ = false;
    bool failed_ = false;
    std::exception_ptr error_;
};

#endif
