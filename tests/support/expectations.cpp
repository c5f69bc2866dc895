/*
 * Compares bytes, exception messages and std::cerr output for the tests, reporting enough to
 * locate a mismatch. same_bytes uses hex_dump to show both sides from the same offset.
 */
#include "support/expectations.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace seg2test {

std::string hex_dump(const Bytes& b, std::size_t from, std::size_t count) {
    std::string s;
    char buf[4];
    for (std::size_t i = from; i < b.size() && i < from + count; ++i) {
        std::snprintf(buf, sizeof buf, "%02x ", b[i]);
        s += buf;
    }
    return s;
}

::testing::AssertionResult same_bytes(const Bytes& expected, const Bytes& actual) {
    if (expected == actual) return ::testing::AssertionSuccess();
    std::size_t i = 0;
    while (i < expected.size() && i < actual.size() && expected[i] == actual[i]) ++i;
    // Starts up to 8 bytes early for context: a difference at offset 52 shows bytes 44 to 67 of
    // both sides.
    const std::size_t from = i < 8 ? 0 : i - 8;
    return ::testing::AssertionFailure()
           << "expected " << expected.size() << " bytes, got " << actual.size()
           << "; first difference at offset " << i << "\n  expected from " << from << ": "
           << hex_dump(expected, from, 24) << "\n  actual   from " << from << ": "
           << hex_dump(actual, from, 24);
}

void expect_invalid_argument(const std::function<void()>& f, const std::string& message) {
    try {
        f();
        // Reached only if the call returned; an exception of another type passes through to the
        // caller.
        ADD_FAILURE() << "no exception; expected std::invalid_argument \"" << message << "\"";
    } catch (const std::invalid_argument& e) {
        EXPECT_EQ(std::string(e.what()), message);
    }
}

Stderr_Capture::Stderr_Capture() : old_(std::cerr.rdbuf(captured_.rdbuf())) {}
// Must restore the old buffer before captured_ is destroyed, or std::cerr would keep a dangling
// pointer.
Stderr_Capture::~Stderr_Capture() { std::cerr.rdbuf(old_); }
std::string Stderr_Capture::text() const { return captured_.str(); }

}  // namespace seg2test
