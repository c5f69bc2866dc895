// -set_geometry: copies of the listed records with the positions of the station tables.
// Everything is checked first (the folder, the file names, the tables, every trace's stations);
// only then is a copy written, record after record, each through the atomic output.
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>

#include "cli/command_frame.h"
#include "cli/commands.h"
#include "cli/listed_input.h"
#include "cli/record_lists.h"
#include "ops/record_geometry.h"
#include "ops/station_tables.h"
#include "seg2/seg2record.h"

namespace fs = std::filesystem;

namespace {

template <typename Table, typename Read>
bool read_table(const char* name, Read read, Table& table) {
    Input_File file(name, "the table");
    if (!file.check_open()) return false;
    try {
        table = read(file.stream(), name);
    } catch (const std::invalid_argument& e) {
        std::cerr << e.what() << '\n';
        return false;
    }
    return true;
}

}  // namespace

int run_set_geometry(const Command_Line& cl, int k) {
    const char* command = cl.argv[k];
    const char* list_word = list_option(cl, k);
    if (!list_word) return exit_usage;
    const std::string list = list_word;
    const char* sources_name = required_option(cl, "-sources");
    if (!sources_name) return exit_usage;
    const char* receivers_name = required_option(cl, "-receivers");
    if (!receivers_name) return exit_usage;
    const char* folder = required_option(cl, "-outdir");
    if (!folder) return exit_usage;
    const char* stations_name = nullptr;
    if (const int at = find_option("-stations", cl.argc, cl.argv)) {
        if (at + 1 >= cl.argc) {
            std::cerr << "The option -stations of " << command << " needs a value after it.\n";
            return exit_usage;
        }
        stations_name = cl.argv[at + 1];
    }

    std::vector<Listed_Record> listed;
    if (!read_list_option(list, listed)) return exit_failed;
    if (listed.empty()) {
        std::cerr << (list == "-" ? std::string("The list on standard input") : "The list " + list)
                  << " names no record; nothing was written.\n";
        return exit_failed;
    }
    std::error_code ec;
    const bool folder_exists = fs::is_directory(folder, ec);
    if (!folder_exists && fs::exists(folder, ec)) {
        std::cerr << "The output folder " << folder << " is not a folder.\n";
        return exit_failed;
    }
    std::map<std::string, const Listed_Record*> names;
    for (const Listed_Record& r : listed) {
        const std::string name = fs::path(r.path).filename().string();
        fs::path parent = fs::path(r.path).parent_path();
        if (parent.empty()) parent = ".";
        if (folder_exists && fs::equivalent(parent, folder, ec)) {
            std::cerr << "The output folder " << folder << " holds the listed record " << r.as_given
                      << "; choose another folder.\n";
            return exit_failed;
        }
        const auto [at, added] = names.emplace(name, &r);
        if (!added) {
            std::cerr << "The listed records " << at->second->as_given << " and " << r.as_given
                      << " have the same file name; their copies in " << folder << " would be one file.\n";
            return exit_failed;
        }
    }

    Station_Table sources, receivers;
    Shot_Station_Table shot_stations;
    if (!read_table(sources_name, read_station_table, sources)) return exit_failed;
    if (!read_table(receivers_name, read_station_table, receivers)) return exit_failed;
    if (stations_name && !read_table(stations_name, read_shot_station_table, shot_stations)) return exit_failed;
    auto shot_station = [&](const Listed_Record& r) -> std::optional<long long> {
        const auto it = shot_stations.find(std::string(file_name_part(r.as_given)));
        if (it == shot_stations.end()) return std::nullopt;
        return it->second;
    };

    // Several records at a time, each thread holding one record; what a record gives (its
    // warnings, or the message that stops the run) is reported in list order.
    struct Outcome {
        std::vector<std::string> lines;
        std::string error;
        std::optional<long long> shot;  // trace 1's shot station
    };
    std::vector<Outcome> outcomes(listed.size());
    auto each_record = [&](const std::function<void(std::size_t, Outcome&)>& work) {
        std::atomic<std::size_t> next{0};
        std::atomic<bool> failed{false};
        auto run = [&] {
            for (std::size_t i; !failed && (i = next.fetch_add(1)) < listed.size();) {
                try {
                    work(i, outcomes[i]);
                } catch (const std::invalid_argument& e) {
                    outcomes[i].error = e.what();
                } catch (const std::bad_alloc&) {
                    outcomes[i].error = "Not enough memory for the record " + listed[i].as_given + ".";
                }
                if (!outcomes[i].error.empty()) failed = true;
            }
        };
        const unsigned threads = std::min<std::size_t>({std::max(1u, std::thread::hardware_concurrency()), 8,
                                                        listed.size()});
        std::vector<std::thread> pool;
        for (unsigned t = 1; t < threads; ++t) pool.emplace_back(run);
        run();
        for (std::thread& t : pool) t.join();
        bool ok = true;
        for (Outcome& o : outcomes) {
            for (const std::string& line : o.lines) std::cerr << line << '\n';
            o.lines.clear();
            if (ok && !o.error.empty()) {
                std::cerr << o.error << '\n';
                ok = false;
            }
        }
        return ok;
    };

    // Every record's stations are found before anything is written. A record from a pipe or
    // FIFO stays in memory for the second pass, since it cannot be opened again.
    std::vector<std::unique_ptr<Listed_Input>> kept(listed.size());
    const bool planned = each_record([&](std::size_t i, Outcome& o) {
        const Listed_Record& r = listed[i];
        seg2record record;
        try {
            auto input = std::make_unique<Listed_Input>(r);
            input->read(record, o.lines, false);
            if (!input->reopenable()) kept[i] = std::move(input);
        } catch (const std::invalid_argument& e) {
            throw std::invalid_argument(std::string(e.what()) + "\nIn the record " + r.as_given + ".");
        }
        const std::vector<Trace_Geometry> plan = plan_geometry(record, r.as_given, sources, receivers, shot_station(r));
        if (!plan.empty()) o.shot = plan.front().source_station;
    });
    if (!planned) return exit_failed;
    // Two records placed at one shot station by their own keywords are likely one station
    // written twice in the field: told, naming both (a -stations line tells them apart).
    std::map<long long, std::size_t> placed;
    for (std::size_t i = 0; i < listed.size(); ++i) {
        if (!outcomes[i].shot || shot_station(listed[i])) continue;
        const auto [at, added] = placed.emplace(*outcomes[i].shot, i);
        if (!added)
            std::cerr << "Warning: the records " << listed[at->second].as_given << " and " << listed[i].as_given
                      << " both have the shot station " << *outcomes[i].shot
                      << " by their keywords; a -stations line tells them apart.\n";
    }
    if (!folder_exists && !fs::create_directory(folder, ec)) {
        std::cerr << "Cannot create the output folder " << folder << ": " << ec.message() << '\n';
        return exit_failed;
    }
    // Each copy's samples are written from where they lie in the input.
    const bool written = each_record([&](std::size_t i, Outcome& o) {
        const Listed_Record& r = listed[i];
        seg2record record;
        std::unique_ptr<Listed_Input> owned = std::move(kept[i]);
        if (owned) owned->rewind();
        else owned = std::make_unique<Listed_Input>(r, true);
        Listed_Input& input = *owned;
        std::vector<std::string> again;  // told in the first pass
        input.read(record, again, false);
        apply_geometry(record, plan_geometry(record, r.as_given, sources, receivers, shot_station(r)));
        record.check_writable();
        const std::string output = (fs::path(folder) / fs::path(r.path).filename()).string();
        Atomic_Output out;
        if (!out.open(output)) {
            o.error = "Cannot create the output file " + output + ": " + out.error();
            return;
        }
        const std::vector<std::uint32_t> pointers = record.trace_pointers;
        write_streamed(record, out.stream(), input.samples(), pointers, nullptr);
        if (!out.commit()) o.error = "Cannot write the output file " + output + ": " + out.error();
    });
    return written ? exit_ok : exit_failed;
}
