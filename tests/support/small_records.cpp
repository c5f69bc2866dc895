/*
 * Returns builders rather than finished bytes, so a test can still change fields or override
 * pointers before build().
 */
#include "support/small_records.h"

#include <string>

namespace seg2test {

Seg2_Builder three_trace_record() {
    Seg2_Builder b;
    b.keyword("ACQUISITION_DATE", "09/Jun/2017").keyword("UNITS", "m").keyword("NOTE", "hello");
    b.add_trace().keyword("DESCALING_FACTOR", "2").keyword("STACK", "1").int16_samples({3, -4});
    b.add_trace().keyword("DESCALING_FACTOR", "1").keyword("STACK", "1").float32_samples({1, -1, 1, -1});
    // Format 3 packs 2 samples into 5 bytes, so 8 samples need exactly these 20 bytes.
    Bytes segd;
    for (unsigned char c = 1; c <= 20; ++c) segd.push_back(c);
    b.add_trace().keyword("DELAY", "0.5").segd_samples(segd, 8);
    return b;
}

Seg2_Builder numbered_record(std::size_t n) {
    Seg2_Builder b;
    b.keyword("UNITS", "m");
    for (std::size_t i = 1; i <= n; ++i) {
        // The samples fit 16 bits up to trace 327, whose last one is 32703.
        const auto base = static_cast<std::int16_t>(100 * i);
        b.add_trace()
            .keyword("CHANNEL_NUMBER", std::to_string(i))
            .keyword("DESCALING_FACTOR", "1")
            .keyword("STACK", "1")
            .int16_samples({static_cast<std::int16_t>(base + 1), static_cast<std::int16_t>(base + 2),
                            static_cast<std::int16_t>(base + 3)});
    }
    return b;
}

}  // namespace seg2test
