#ifndef QUARRIX_TESTS_SUPPORT_EXPECTATIONS_H
#define QUARRIX_TESTS_SUPPORT_EXPECTATIONS_H

// Assertions whose failures read well.
//
//   EXPECT_TRUE(same_bytes(expected, dir.read("out.sg2")));   // names the first differing offset
//   expect_invalid_argument([&] { r.read(in); }, "The number of traces must be >= 1.");

#include <functional>
#include <iostream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "support/seg2_builder.h"

namespace seg2test {

// Equal sizes and bytes; otherwise the sizes, the first differing offset and the bytes
// around it.
::testing::AssertionResult same_bytes(const Bytes& expected, const Bytes& actual);

// The callable throws std::invalid_argument (or a class derived from it) whose what() is
// exactly the message.
void expect_invalid_argument(const std::function<void()>& f, const std::string& message);

// Collects what is written to std::cerr while it lives.
//   Stderr_Capture err;  ...;  EXPECT_EQ(err.text(), "...\n");
class Stderr_Capture {
public:
    Stderr_Capture();
    ~Stderr_Capture();
    Stderr_Capture(const Stderr_Capture&) = delete;
    Stderr_Capture& operator=(const Stderr_Capture&) = delete;
    std::string text() const;

private:
    std::ostringstream captured_;
    std::streambuf* old_;
};

// Hex text of a byte range, for failure messages.
std::string hex_dump(const Bytes& b, std::size_t from, std::size_t count);

}  // namespace seg2test

#endif
