// -set_geometry: copies of the listed records with the positions of the station tables.
// Everything is checked first (the folder, the file names, the tables, every trace's stations);
// only then is a copy written, record after record, each through the atomic output.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>

#include "analysis/in_order_pool.h"
#include "cli/command_frame.h"
#include "cli/commands.h"
#include "cli/listed_input.h"
#include "cli/record_lists.h"
#include "files/checked_open.h"
#include "ops/record_geometry.h"
#include "ops/station_tables.h"
#include "seg2/seg2record.h"

namespace fs = std::filesystem;

namespace {

// Opens the named file and hands its stream to the given reader. A std::invalid_argument from the
// reader is printed here and turned into false, so the caller only has to return. The table is
// assigned after the reader has returned, so a refused file leaves it as it was.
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

    // No copy may replace an input: a listed record, the list or a table, reached through a link
    // in the folder or a link to the folder.
    std::vector<std::string> inputs;
    if (list != standard_input_list) inputs.push_back(list);
    for (const Listed_Record& r : listed) inputs.push_back(r.path);
    inputs.push_back(sources_name);
    inputs.push_back(receivers_name);
    if (stations_name) inputs.push_back(stations_name);
    if (folder_exists)
        for (const Listed_Record& r : listed)
            if (!check_not_same_file(inputs, (fs::path(folder) / fs::path(r.path).filename()).string())) return exit_failed;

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

    // Several records at a time, each thread holding one record (analysis/in_order_pool.h): what a
    // record gives (its warnings, or the message that stops the run) is taken in list order, and
    // a copy is made the file at its path only then, so that no copy of a record after the one
    // that failed is kept. Nothing after a failure is begun.
    struct Outcome {
        std::vector<std::string> lines;
        std::string error;
        std::unique_ptr<Atomic_Output> out;  // written, to be committed in list order
        std::string output;
        std::optional<long long> shot;  // trace 1's shot station
    };
    std::vector<std::string> paths;
    for (const Listed_Record& r : listed) paths.push_back(r.path);
    const unsigned threads = record_threads(largest_file_size(paths));
    std::vector<std::string> written;
    std::vector<std::optional<long long>> shots(listed.size());
    struct Stop {};
    auto each_record = [&](const std::function<void(std::size_t, Outcome&)>& work) {
        bool ok = true;
        try {
            run_in_order<Outcome>(
                listed.size(), threads, 2 * threads,
                [&](std::size_t i) {
                    Outcome o;
                    try {
                        work(i, o);
                    } catch (const std::invalid_argument& e) {
                        // A refusal of bytes that changed under the reader is the change.
                        const std::string* changed = changed_mapped_input();
                        o.error = changed ? Input_Changed(*changed).what() : e.what();
                    } catch (const std::bad_alloc&) {
                        o.error = "Not enough memory for the record " + listed[i].as_given + ".";
                    }
                    if (!o.error.empty()) o.out.reset();
                    return o;
                },
                [&](std::size_t i, Outcome& o) {
                    shots[i] = o.shot;
                    for (const std::string& line : o.lines) std::cerr << line << '\n';
                    if (o.error.empty() && o.out && !o.out->commit())
                        o.error = "Cannot write the output file " + o.output + ": " + o.out->error();
                    if (!o.error.empty()) {
                        std::cerr << o.error << '\n';
                        if (!written.empty())
                            std::cerr << "The records written before it are kept: " << kept_records_text(written) << ".\n";
                        throw Stop{};
                    }
                    if (o.out) written.push_back(o.output);
                });
        } catch (const Stop&) {
            ok = false;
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
        if (!shots[i] || shot_station(listed[i])) continue;
        const auto [at, added] = placed.emplace(*shots[i], i);
        if (!added)
            std::cerr << "Warning: the records " << listed[at->second].as_given << " and " << listed[i].as_given
                      << " both have the shot station " << *shots[i]
                      << " by their keywords; a -stations line tells them apart.\n";
    }
    std::string reason;
    if (!folder_exists && !make_folder(folder, reason)) {
        std::cerr << "Cannot create the output folder " << folder << ": " << reason << '\n';
        return exit_failed;
    }
    // Each copy's samples are written from where they lie in the input.
    const bool copied = each_record([&](std::size_t i, Outcome& o) {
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
        o.output = output;
        o.out = std::make_unique<Atomic_Output>();
        Atomic_Output& out = *o.out;
        if (!out.open(output)) {
            o.error = out.refused_shared_link()
                          ? "The output " + output +
                                " is a symbolic link in a shared folder, owned by another user; quarrix will not write through it."
                          : "Cannot create the output file " + output + ": " + out.error();
            return;
        }
        const std::vector<std::uint32_t> pointers = record.trace_pointers;
        write_streamed(record, out.stream(), input.samples(), pointers, nullptr);
        out.stream().flush();
        // Nothing read from an input that changed meanwhile is kept.
        if (const std::string* changed = changed_mapped_input()) o.error = Input_Changed(*changed).what();
    });
    return copied ? exit_ok : exit_failed;
}
