// Segy_Export's second pass over a record whose input fails in the middle: the read stage's
// exception reaches the caller (a swallowed one would end the command with exit 0 and a SEG-Y
// file missing the rest of the record).

#include "formats/segy_export.h"

#include <sstream>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "seg2/byte_reader.h"
#include "seg2/seg2record.h"
#include "support/seg2_builder.h"

using namespace seg2test;

namespace {

TEST(SegyExportPass, AReadThatFailsInAGroupIsNotSwallowed) {
    // 40 traces of 20000 float samples: several groups of about 1 MiB.
    Seg2_Builder b;
    for (int t = 0; t < 40; ++t)
        b.add_trace().keyword("SAMPLE_INTERVAL", "0.001").keyword("DESCALING_FACTOR", "1").float32_samples(
            std::vector<float>(20000, static_cast<float>(t)));
    const Bytes bytes = b.bytes();
    for (const std::size_t kept : {bytes.size() / 2, bytes.size() - 8}) {
        SCOPED_TRACE(kept);
        std::istringstream whole(std::string(bytes.begin(), bytes.end()));
        Byte_Reader headers(whole);
        seg2record record;
        record.read_headers(headers);
        Segy_Export segy("test");
        segy.check_record(record, "a.sg2");
        std::ostringstream out;
        segy.begin(out, "a.sgy");
        // The same record's samples from an input that has lost its end since.
        std::istringstream cut(std::string(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(kept)));
        Byte_Reader samples(cut);
        EXPECT_THROW(segy.write_record(record, samples, "a.sg2"), std::invalid_argument);
    }
}

}  // namespace
