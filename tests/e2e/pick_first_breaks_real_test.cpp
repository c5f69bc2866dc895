// -pick_first_breaks on the real field records with hand picks beside the source tree
// (../shared/picking: each set a folder of records and picks.csv, file,trace,time): a floor well
// below what the picker reaches (bench/run --cases picks-real gives the figures), so that a
// collapse of the picker on real records fails here. Skipped where the records are not there.

#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/seg2_builder.h"
#include "support/tool_runner.h"

namespace {

std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> f;
    std::string cell;
    std::istringstream l(line);
    while (std::getline(l, cell, ',')) f.push_back(cell);
    if (!line.empty() && line.back() == ',') f.push_back("");
    return f;
}

TEST(PickFirstBreaksReal, HandPickedSetsStayAboveTheirFloors) {
    const std::string root = std::string(QUARRIX_SHARED_DIR) + "/picking";
    if (!std::filesystem::is_directory(root)) GTEST_SKIP() << "no " << root;
    struct Set {
        const char* name;
        double within_2ms;  // percent of the hand picks, at least
        double without;     // percent of the hand-picked traces without a pick, at most
    };
    for (const Set& set : {Set{"geostack", 25.0, 20.0}, Set{"graphseg2", 8.0, 20.0}, Set{"refrapy_line1", 60.0, 5.0}}) {
        const std::string dir = root + "/" + set.name;
        seg2test::Scratch_Dir scratch;
        std::map<std::pair<std::string, int>, double> hand;
        std::string list, previous;
        {
            const seg2test::Bytes bytes = seg2test::read_file(dir + "/picks.csv");
            std::istringstream in(std::string(bytes.begin(), bytes.end()));
            std::string line;
            std::getline(in, line);
            while (std::getline(in, line)) {
                const auto f = fields(line);
                if (f.size() < 3) continue;
                hand[{f[0], std::stoi(f[1])}] = std::stod(f[2]);
                if (f[0] != previous && list.find(f[0] + "\n") == std::string::npos) list += dir + "/" + f[0] + "\n";
                previous = f[0];
            }
        }
        scratch.write("set.list", list);
        const seg2test::Tool_Result r = seg2test::run_tool({"-pick_first_breaks", "-list", "set.list"}, scratch.path());
        ASSERT_EQ(r.exit_status, 0) << set.name << ": " << r.err;
        std::istringstream out(r.out);
        std::string line;
        std::getline(out, line);
        int hits = 0, without = 0, seen = 0;
        while (std::getline(out, line)) {
            const auto f = fields(line);
            ASSERT_GE(f.size(), 12u) << line;
            const std::string file = std::filesystem::path(f[0]).filename().string();
            const auto it = hand.find({file, std::stoi(f[1])});
            if (it == hand.end()) continue;
            ++seen;
            if (f[10].empty()) ++without;
            else hits += std::fabs(std::stod(f[10]) - it->second) <= 0.002 + 1e-9;
        }
        ASSERT_EQ(static_cast<std::size_t>(seen), hand.size()) << set.name;
        EXPECT_GE(100.0 * hits / seen, set.within_2ms) << set.name;
        EXPECT_LE(100.0 * without / seen, set.without) << set.name;
    }
}

}  // namespace
