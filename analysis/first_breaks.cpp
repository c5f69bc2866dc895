#include "analysis/first_breaks.h"

#include "seg2/seg2record.h"

Record_Picks pick_first_breaks(const seg2record& record, const Pick_Settings&) {
    Record_Picks picks;
    picks.traces.resize(record.traces.size());
    return picks;
}
