#ifndef QUARRIX_EXPORT_STAGE_PIPELINE_H
#define QUARRIX_EXPORT_STAGE_PIPELINE_H

#include <cstddef>
#include <functional>
#include <vector>

// Items 0, 1, ... n-1 through a chain of stages, each stage on its own thread (the first on the
// calling thread), in item order, with at most `slots` items in flight: item i uses buffer
// slot i % slots, which stage 0 may take again only when the last stage is done with item
// i - slots. So reading one trace, converting the one before and writing the one before that
// overlap, while memory stays at `slots` traces.
//
// A stage that throws stops the run: the other stages finish the item they hold and stop, and
// run() rethrows the first exception on the calling thread. A stage may also stop the run by
// returning false (a failed write); run() then returns false.
class Stage_Pipeline {
public:
    using Stage = std::function<bool(std::size_t item, std::size_t slot)>;

    Stage_Pipeline(std::size_t slots, std::vector<Stage> stages);
    bool run(std::size_t items);

private:
    std::size_t slots_;
    std::vector<Stage> stages_;
};

#endif
