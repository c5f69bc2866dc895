// -scale_traces and -stack_traces add|subtract end to end: exact output samples in every
// format, the compatibility report on standard error in order, and the exit status.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "support/report_texts.h"
#include "support/seg2_builder.h"
#include "support/tool_runner.h"

using namespace seg2test;

namespace {

using Keywords = std::map<std::string, std::string>;

// These are constexpr so that -i16_max, which is an int expression, may stand in a braced list of
// int16_t: narrowing is allowed there only for constants that fit.
constexpr std::int16_t i16_max = std::numeric_limits<std::int16_t>::max();
constexpr std::int16_t i16_min = std::numeric_limits<std::int16_t>::min();
constexpr std::int32_t i32_max = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t i32_min = std::numeric_limits<std::int32_t>::min();

// The keywords a trace gets unless a case says otherwise. Two traces that both carry them agree in
// every parameter, so a mismatch in a report comes from what the case changed.
const Keywords std_k = {{"DELAY", "0"},           {"DESCALING_FACTOR", "1"}, {"RECEIVER_LOCATION", "1 2 3"},
                        {"SAMPLE_INTERVAL", "0.001"}, {"SOURCE_LOCATION", "4 5 6"}, {"STACK", "1"}};

// Takes the map by value, so std_k stays as it is and calls can be nested to change several
// keywords. An existing key is overwritten, a new one added.
Keywords with(Keywords k, const std::string& key, const std::string& value) {
    k[key] = value;
    return k;
}

// Works on a copy like with(); erasing a key that is not there changes nothing.
Keywords without(Keywords k, const std::string& key) {
    k.erase(key);
    return k;
}

std::string not_found(const std::string& k) { return seg2test::not_found_notice(k); }

const std::string cannot_stack = "Cannot stack records.\n";
const std::string fd_incompatible = "The file descriptor blocks of this and the other record are not compatible.\n";
// n counts traces from 1, as the tool's messages do.
std::string trace_incompatible(int n) {
    return "Trace: " + std::to_string(n) + " of this and the other record are not compatible.\n";
}

// One trace to be built: format code, raw sample bytes, sample count and keywords. The count is
// kept apart from the bytes because it cannot be read off their length without knowing the format.
// The helpers below fill the members by position, so their order matters.
struct T {
    std::uint8_t format;
    Bytes samples;
    std::uint32_t count;
    Keywords k;
};
T s16(const std::vector<std::int16_t>& v, const Keywords& k = std_k) {
    return {1, int16_bytes(v), static_cast<std::uint32_t>(v.size()), k};
}
T s32(const std::vector<std::int32_t>& v, const Keywords& k = std_k) {
    return {2, int32_bytes(v), static_cast<std::uint32_t>(v.size()), k};
}
T f32(const std::vector<float>& v, const Keywords& k = std_k) {
    return {4, float32_bytes(v), static_cast<std::uint32_t>(v.size()), k};
}
T f64(const std::vector<double>& v, const Keywords& k = std_k) {
    return {5, float64_bytes(v), static_cast<std::uint32_t>(v.size()), k};
}
// SEG-D data takes two and a half bytes per sample, so 4 samples give 10 bytes. Use an even count:
// the integer division drops the half byte of an odd one. The content is mere filler, since the
// commands refuse such traces.
T segd(std::uint32_t count, const Keywords& k = std_k) { return {3, Bytes(count * 5 / 2, 0x5A), count, k}; }

// Builds the inputs and the expected outputs alike, so comparing against it checks the whole file,
// keywords and layout included, and not just the samples. A null units leaves the UNITS keyword
// out altogether.
Bytes record(const std::vector<T>& traces, const char* units = "m") {
    Seg2_Builder b;
    if (units) b.keyword("UNITS", units);
    for (const T& t : traces) {
        Trace_Desc& d = b.add_trace();
        for (const auto& kv : t.k) d.keyword(kv.first, kv.second);
        d.raw_samples(t.format, t.samples, t.count);
    }
    return b.bytes();
}

struct Outcome {
    Tool_Result result;
    Bytes output;
    bool output_exists = false;   // a refused command leaves no output behind
};

// Each run gets a folder of its own, so an output found afterwards was made by this run. The bytes
// are read into the result while the folder is still in scope.
Outcome scale(const Bytes& input, const std::string& factor) {
    Scratch_Dir dir;
    dir.write("in.sg2", input);
    Outcome run;
    run.result = run_tool({"-scale_traces", factor, "-infile", "in.sg2", "-outfile", "out.sg2"}, dir.path());
    run.output_exists = dir.exists("out.sg2");
    if (run.output_exists) run.output = dir.read("out.sg2");
    return run;
}

// op is handed to the tool unchecked, so that tests can also pass words that name no operation.
Outcome stack(const std::string& op, const Bytes& first, const Bytes& second) {
    Scratch_Dir dir;
    dir.write("a.sg2", first);
    dir.write("b.sg2", second);
    Outcome run;
    run.result = run_tool({"-stack_traces", op, "-infile1", "a.sg2", "-infile2", "b.sg2", "-outfile", "out.sg2"},
                          dir.path());
    run.output_exists = dir.exists("out.sg2");
    if (run.output_exists) run.output = dir.read("out.sg2");
    return run;
}

}  // namespace

TEST(Scale_Traces, every_format) {
    struct Case {
        const char* factor;
        std::vector<std::int16_t> in1, out1;
        std::vector<std::int32_t> in2, out2;
        std::vector<float> in4, out4;
        std::vector<double> in5, out5;
    };
    // For 32-bit floats the factor is itself rounded to float before multiplying. It shows in the
    // result: 7.0f * 0.3f gives about 2.1000001, while multiplying by the double 0.3 and then
    // rounding gives 2.0999999.
    const float f03 = 0.3f;
    // Integer samples are multiplied by the factor cut toward zero, and the product wraps to the
    // sample's width; float samples use the fraction too. So 2.9 turns the integer 3 into 6 but
    // 1.0 into 2.9, and 0.5 turns every integer into 0. With factor 2, 32767 gives 65534, which is
    // -2 in 16 bits, and -32768 gives 0. With -1.5 the multiplier is -1, and -32768 stays -32768
    // as its negation does not fit.
    const Case cases[] = {
        {"2", {i16_max, -3, 0, 100, i16_min}, {-2, -6, 0, 200, 0}, {i32_max, -5}, {-2, -10}, {3.0f, -0.25f},
         {6.0f, -0.5f}, {1.5}, {3.0}},
        {"0.5", {100, -100, 1}, {0, 0, 0}, {7}, {0}, {3.0f}, {1.5f}, {3.0}, {1.5}},
        {"2.9", {3, -4}, {6, -8}, {3}, {6}, {1.0f}, {2.9f}, {1.0}, {2.9}},
        {"-1.5", {5, i16_min, i16_max}, {-5, i16_min, -i16_max}, {i32_min, 1}, {i32_min, -1}, {2.0f}, {-3.0f},
         {2.0}, {-3.0}},
        {"0.3", {10}, {0}, {10}, {0}, {3.0f, 7.0f}, {3.0f * f03, 7.0f * f03}, {3.0}, {3.0 * 0.3}},
        {"1e1", {4}, {40}, {4}, {40}, {0.5f}, {5.0f}, {0.5}, {5.0}},
        {"+.5E+1", {4}, {20}, {4}, {20}, {0.5f}, {2.5f}, {0.5}, {2.5}},
        {"3.", {4}, {12}, {4}, {12}, {0.5f}, {1.5f}, {0.5}, {1.5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("factor ") + c.factor);
        const Outcome run = scale(record({s16(c.in1), s32(c.in2), f32(c.in4), f64(c.in5)}), c.factor);
        EXPECT_EQ(run.result.exit_status, 0);
        EXPECT_EQ(run.result.out, "");
        EXPECT_EQ(run.result.err, "");
        EXPECT_EQ(run.output, record({s16(c.out1), s32(c.out2), f32(c.out4), f64(c.out5)}));
    }
}

// Outside the signed 32-bit range the fixed-point multiplier is the truncated factor reduced
// modulo 2^32.
TEST(Scale_Traces, factor_outside_the_32_bit_range) {
    struct Case {
        const char* factor;
        std::vector<std::int16_t> out1;
        std::vector<std::int32_t> out2;
    };
    const std::vector<std::int16_t> in1 = {3, -7, i16_min};
    const std::vector<std::int32_t> in2 = {3, -7, i32_min};
    // 4294967298 is 2^32 + 2 and acts as 2; -4294967297 acts as -1; 1099511627779 is 2^40 + 3 and
    // acts as 3. 2147483648 is 2^31: an odd 32-bit sample becomes i32_min, an even one 0, and
    // 16-bit samples lose every bit. A double as large as 1e300 is a multiple of 2^32, hence 0.
    const Case cases[] = {
        {"4294967298", {6, -14, 0}, {6, -14, 0}},
        {"-4294967297", {-3, 7, i16_min}, {-3, 7, i32_min}},
        {"2147483648", {0, 0, 0}, {i32_min, i32_min, 0}},
        {"1099511627779", {9, -21, i16_min}, {9, -21, i32_min}},
        {"1e300", {0, 0, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("factor ") + c.factor);
        const Outcome run = scale(record({s16(in1), s32(in2)}), c.factor);
        EXPECT_EQ(run.result.exit_status, 0);
        EXPECT_EQ(run.result.err, "");
        EXPECT_EQ(run.output, record({s16(c.out1), s32(c.out2)}));
    }
}

// The factor is a decimal number read whole; anything else is refused before a file is opened.
TEST(Scale_Traces, a_factor_that_is_no_decimal_number_is_refused) {
    // Covers trailing text, white space on either side, hexadecimal, a decimal comma, the names of
    // special values, an exponent without digits, a number without digits, and 1e999, which lies
    // beyond the range of a double. Forms such as "3." and "+.5E+1" are accepted in every_format.
    const char* const factors[] = {"2abc", "abc", "", " 2", "2 ", "0x10", "1,5", "nan", "inf", "-infinity",
                                   "1e", "1e+", ".", "-", "1..2", "1e999"};
    for (const char* factor : factors) {
        SCOPED_TRACE(std::string("factor ") + factor);
        Scratch_Dir dir;
        dir.write("in.sg2", record({s16({1, 2})}));
        const Tool_Result r =
            run_tool({"-scale_traces", factor, "-infile", "in.sg2", "-outfile", "out.sg2"}, dir.path());
        // Status 2 marks an error in the command line; a command that fails on its files or data
        // gives 1.
        EXPECT_EQ(r.exit_status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, std::string("The factor \"") + factor + "\" of -scale_traces is not a decimal number.\n");
        EXPECT_FALSE(dir.exists("out.sg2"));
    }
    // The factor forgotten: the option word after the command word is no factor.
    Scratch_Dir dir;
    dir.write("in.sg2", record({s16({1, 2})}));
    const Tool_Result r = run_tool({"-scale_traces", "-infile", "in.sg2", "-outfile", "out.sg2"}, dir.path());
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_EQ(r.err, "The factor \"-infile\" of -scale_traces is not a decimal number.\n");
    EXPECT_FALSE(dir.exists("out.sg2"));
}

TEST(Scale_Traces, segd_trace_is_refused) {
    // The SEG-D trace comes second, so this also shows that a 16-bit trace ahead of it, which
    // could be scaled, does not lead to a partial output.
    const Outcome run = scale(record({s16({1, 2}), segd(4)}), "2");
    EXPECT_EQ(run.result.exit_status, 1);
    EXPECT_EQ(run.result.out, "");
    EXPECT_EQ(run.result.err, "Scaling is not implemented for data in SEG-D format.\n");
    EXPECT_FALSE(run.output_exists);
}

TEST(Stack_Traces, add_and_subtract) {
    // The second record differs in STACK everywhere, in the receiver location of trace 1, in
    // the source location of trace 3, and writes the delay of trace 2 as 0.0: it stacks, with
    // the two location warnings.
    const Bytes first = record({s16({i16_max, 1, i16_min}), s32({i32_max, i32_min, 5}), f32({0.1f, 1.5f}),
                                f64({0.1, 1e300})});
    // Locations and delays are compared as numbers: "0.0" equals "0", while "1 2" lacks the third
    // coordinate of "1 2 3" and earns a warning.
    const Bytes second = record({s16({i16_max, 2, -1}, with(with(std_k, "STACK", "2"), "RECEIVER_LOCATION", "1 2")),
                                 s32({1, -1, -5}, with(with(std_k, "STACK", "2"), "DELAY", "0.0")),
                                 f32({0.2f, -1.5f}, with(with(std_k, "STACK", "2"), "SOURCE_LOCATION", "4 5 6.5")),
                                 f64({0.2, -1e300}, with(std_k, "STACK", "2"))});
    const std::string warnings =
        "WARNING: The receiver locations do not match.\nWARNING: The source locations do not match.\n";
    {
        SCOPED_TRACE("add");
        const Outcome run = stack("add", first, second);
        EXPECT_EQ(run.result.exit_status, 0);
        EXPECT_EQ(run.result.out, "");
        EXPECT_EQ(run.result.err, warnings);
        // The expected traces carry the first record's keywords, so STACK stays 1 although the
        // second record says 2. Integer sums wrap: 32767 + 32767 is -2 in 16 bits, -32768 - 1 is
        // 32767, and i32_max + 1 is i32_min.
        EXPECT_EQ(run.output, record({s16({-2, 3, i16_max}), s32({i32_min, i32_max, 0}), f32({0.1f + 0.2f, 0.0f}),
                                      f64({0.1 + 0.2, 0.0})}));
    }
    {
        SCOPED_TRACE("subtract");
        const Outcome run = stack("subtract", first, second);
        EXPECT_EQ(run.result.exit_status, 0);
        EXPECT_EQ(run.result.err, warnings);
        // The differences are written as 0.1f + -0.2f because subtraction means adding the second
        // record scaled by -1. For 16 bits, -32768 - (-1) gives -32767.
        EXPECT_EQ(run.output, record({s16({0, -1, -i16_max}), s32({i32_max - 1, -i32_max, 10}),
                                      f32({0.1f + -0.2f, 3.0f}), f64({0.1 + -0.2, 2e300})}));
    }
}

TEST(Stack_Traces, record_minus_itself_is_zero) {
    // The minima test the wrap on both steps: -32768 negated stays -32768, and adding it to itself
    // gives -65536, which is 0 in 16 bits. The floats range up to near the largest float and down
    // to the smallest double.
    const Bytes input = record({s16({i16_min, i16_max, -5, 0}), s32({i32_min, i32_max, 123456}),
                                f32({1.5f, -2.25f, 3.4e38f}), f64({1e300, -3.0, 5e-324})});
    Scratch_Dir dir;
    dir.write("a.sg2", input);
    const Tool_Result r = run_tool(
        {"-stack_traces", "subtract", "-infile1", "a.sg2", "-infile2", "a.sg2", "-outfile", "out.sg2"}, dir.path());
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.err, "");
    // The comparison is by bytes, so the float results must be +0.0; a negative zero would fail.
    EXPECT_EQ(dir.read("out.sg2"), record({s16({0, 0, 0, 0}), s32({0, 0, 0}), f32({0.0f, 0.0f, 0.0f}),
                                           f64({0.0, 0.0, 0.0})}));
    // The same file served as both inputs and must come through unchanged.
    EXPECT_EQ(dir.read("a.sg2"), input);
}

TEST(Stack_Traces, compatibility_report_in_order) {
    struct Case {
        const char* name;
        const char* op;
        Bytes first, second;
        std::string err;
    };
    // Within a trace the report follows a fixed order: sample count, format, receiver and source
    // location, delay, descaling factor, interval, then the line naming the trace. Every trace
    // that does not match is reported, not just the first. A mismatch of trace counts or units
    // ends the report before the traces, so the s32 trace of the "ft" record draws no line.
    // Subtracting scales the second record first, hence the scaling message when that record holds
    // SEG-D data, even if the units differ as well.
    const Case cases[] = {
        {"different number of samples in trace 2", "add", record({s16({1, 2}), s16({1, 2}), s16({1})}),
         record({s16({1, 2}), s16({1, 2, 3}), s16({1})}),
         "The number of samples differ.\n" + trace_incompatible(2) + cannot_stack},
        {"mismatches in traces 1 and 3 of 4", "add", record({s16({1, 2, 3}), s16({1}), s16({1}), s16({1})}),
         record({s32({1, 2, 3, 4}), s16({1}),
                 s16({1}, {{"DELAY", "0.5"}, {"DESCALING_FACTOR", "2"}, {"RECEIVER_LOCATION", "0 0 0"},
                           {"SAMPLE_INTERVAL", "0.002"}, {"SOURCE_LOCATION", "4 5 6"}, {"STACK", "1"}}),
                 s16({1})}),
         "The number of samples differ.\nThe data formats differ.\n" + trace_incompatible(1) +
             "WARNING: The receiver locations do not match.\nThe time delays differ.\n"
             "The descaling factors differ.\nThe sample intervals differ.\n" +
             trace_incompatible(3) + cannot_stack},
        {"numbers of traces and units both differ", "add", record({s16({1}), s16({1})}, "m"),
         record({s32({1, 2})}, "ft"),
         "The numbers of traces do not match.\nThe units do not match.\n" + fd_incompatible + cannot_stack},
        {"units differ in letter case", "subtract", record({s16({1})}, "m"), record({s16({1})}, "M"),
         "The units do not match.\n" + fd_incompatible + cannot_stack},
        {"SEG-D in the first record only", "add", record({segd(4)}), record({s16({1, 2, 3, 4})}),
         "The data formats differ.\n" + trace_incompatible(1) + cannot_stack},
        {"SEG-D in the first record only, subtract", "subtract", record({segd(4)}), record({s16({1, 2, 3, 4})}),
         "The data formats differ.\n" + trace_incompatible(1) + cannot_stack},
        {"SEG-D in both records", "add", record({s16({1}), segd(4)}), record({s16({1}), segd(4)}),
         "Stacking is not implemented for data in SEG-D format.\n"},
        {"SEG-D in the second record, subtract: refused before any test", "subtract", record({s16({1})}, "m"),
         record({segd(4), s16({1})}, "ft"), "Scaling is not implemented for data in SEG-D format.\n"},
        {"SEG-D in both records, subtract", "subtract", record({segd(4)}), record({segd(4)}),
         "Scaling is not implemented for data in SEG-D format.\n"},
        {"missing delay against a delay", "add", record({s16({1}, with(std_k, "DELAY", "0.5"))}),
         record({s16({1}, {{"DESCALING_FACTOR", "1"}, {"RECEIVER_LOCATION", "1 2 3"}, {"SAMPLE_INTERVAL", "0.001"},
                           {"SOURCE_LOCATION", "4 5 6"}})}),
         not_found("DELAY") + "The time delays differ.\n" + trace_incompatible(1) + cannot_stack},
        {"missing descaling factor against a written 0", "add", record({s16({1}, without(std_k, "DESCALING_FACTOR"))}),
         record({s16({1}, with(std_k, "DESCALING_FACTOR", "0"))}),
         not_found("DESCALING_FACTOR") + "The descaling factors differ.\n" + trace_incompatible(1) + cannot_stack},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome run = stack(c.op, c.first, c.second);
        EXPECT_EQ(run.result.exit_status, 1);
        EXPECT_EQ(run.result.out, "");
        // The whole of standard error is compared, so an extra line, a missing one or a change of
        // order fails the case.
        EXPECT_EQ(run.result.err, c.err);
        EXPECT_FALSE(run.output_exists);
    }
}

// Missing keywords count as 0, a missing DESCALING_FACTOR as 1 (the samples in their own units).
TEST(Stack_Traces, missing_keywords_count_as_zero_and_a_missing_descaling_factor_as_one) {
    // Spells out the values that absent keywords stand for, the lone "0" as source location
    // included. STACK is left out of both records, and no notice is expected for it because the
    // comparison does not look it up.
    const Keywords zeros = {{"DELAY", "0"},           {"DESCALING_FACTOR", "1"}, {"RECEIVER_LOCATION", "0 0 0"},
                            {"SAMPLE_INTERVAL", "0"}, {"SOURCE_LOCATION", "0"}};
    const Bytes first = record({s16({1, 2}, {})}, nullptr);
    const Bytes second = record({s16({10, 20}, zeros)}, nullptr);
    const Outcome run = stack("add", first, second);
    EXPECT_EQ(run.result.exit_status, 0);
    // UNITS is looked up once in each record and is missing from both, hence the two notices. The
    // other five come from the first record alone, in the order in which the parameters are
    // compared.
    EXPECT_EQ(run.result.err, not_found("UNITS") + not_found("UNITS") + not_found("RECEIVER_LOCATION") +
                                  not_found("SOURCE_LOCATION") + not_found("DELAY") +
                                  not_found("DESCALING_FACTOR") + not_found("SAMPLE_INTERVAL"));
    // The assumed values are used for comparing only; the output gains no keywords.
    EXPECT_EQ(run.output, record({s16({11, 22}, {})}, nullptr));
}

TEST(Stack_Traces, wrong_operation_word_writes_an_unchanged_copy) {
    const Bytes first = record({s16({1, 2}), f32({0.5f})});
    const Bytes second = record({s16({3, 4}), f32({0.25f})});
    // "Add" and "SUBTRACT" count as wrong, so letter case matters for the operation word, and the
    // empty word is refused like the rest.
    const char* const words[] = {"multiply", "Add", "SUBTRACT", "adds", ""};
    for (const char* word : words) {
        SCOPED_TRACE(std::string("operation '") + word + "'");
        const Outcome run = stack(word, first, second);
        EXPECT_EQ(run.result.exit_status, 2);
        EXPECT_EQ(run.result.out, "");
        EXPECT_EQ(run.result.err, "Operation stack. Error in the command line.\n");
        // Here a nonzero status does come with an output: the first record, byte for byte. A
        // caller must look at the status, not at whether the file exists.
        EXPECT_EQ(run.output, first);
    }
}

TEST(Arithmetic_Commands, output_named_as_an_input_is_refused) {
    const Bytes a = record({s16({1, 2})});
    const Bytes b = record({s16({3, 4})});
    struct Case {
        std::vector<std::string> args;
    };
    // "./b.sg2" names an input by another spelling, so comparing the paths as text would miss it.
    // The "multiply" case must end with status 1, not the 2 of a wrong operation word: the output
    // is refused before the unchanged copy could overwrite b.sg2.
    const Case cases[] = {
        {{"-stack_traces", "add", "-infile1", "a.sg2", "-infile2", "b.sg2", "-outfile", "a.sg2"}},
        {{"-stack_traces", "subtract", "-infile1", "a.sg2", "-infile2", "b.sg2", "-outfile", "./b.sg2"}},
        {{"-stack_traces", "multiply", "-infile1", "a.sg2", "-infile2", "b.sg2", "-outfile", "b.sg2"}},
        {{"-scale_traces", "2", "-infile", "a.sg2", "-outfile", "./a.sg2"}},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const auto& arg : c.args) line += arg + " ";
        SCOPED_TRACE(line);
        Scratch_Dir dir;
        dir.write("a.sg2", a);
        dir.write("b.sg2", b);
        const Tool_Result r = run_tool(c.args, dir.path());
        EXPECT_EQ(r.exit_status, 1);
        EXPECT_EQ(r.out, "");
        // Only the presence of a message is checked, not its wording; what counts is that both
        // inputs keep their bytes.
        EXPECT_FALSE(r.err.empty());
        EXPECT_EQ(dir.read("a.sg2"), a);
        EXPECT_EQ(dir.read("b.sg2"), b);
    }
}
