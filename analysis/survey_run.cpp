/*
 * Worker threads draw indices into the file list from one shared counter, and each reads and
 * checks its record into a slot of its own, so the results need no lock and stay in list order. A
 * record that fails to be read or checked becomes an unreadable entry instead of ending the run.
 * Once the workers are joined, the filled slots go to survey_report.
 */
#include "analysis/survey_run.h"

#include <atomic>
#include <mutex>
#include <new>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "seg2/notices.h"
#include "seg2/seg2record.h"

namespace {

// The lines of a text, without their line ends.
void add_lines(const std::string& text, std::vector<std::string>& lines) {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (!line.empty()) lines.push_back(line);
}

}  // namespace

Survey_Report run_survey(const std::vector<std::string>& files, const Survey_Reader& read, Delay_Reading delay,
                         const Survey_Progress& progress, unsigned threads) {
    std::vector<Record_Facts> facts(files.size());
    std::atomic<std::size_t> next{0};
    std::mutex progress_lock;
    std::size_t begun = 0;
    auto work = [&] {
        for (;;) {
            const std::size_t i = next.fetch_add(1);
            if (i >= files.size()) return;
            if (progress) {
                // Counting under the same lock as the call keeps the counts rising from one call
                // to the next.
                std::lock_guard<std::mutex> hold(progress_lock);
                progress(++begun, files.size(), i);
            }
            std::ostringstream notes;
            std::vector<std::string> warnings;
            {
                // The capture ends with this block, before the text of the notes is taken.
                Notice_Capture capture(notes);
                try {
                    seg2record record;
                    read(i, record, warnings);
                    facts[i] = check_record(record, files[i], i, delay);
                } catch (const std::invalid_argument& e) {
                    facts[i] = unreadable_record(files[i], i, e.what());
                } catch (const std::bad_alloc&) {
                    facts[i] = unreadable_record(files[i], i, "Not enough memory to read the record.");
                } catch (const std::length_error&) {
                    facts[i] = unreadable_record(files[i], i, "Not enough memory to read the record.");
                } catch (const std::exception& e) {
                    facts[i] = unreadable_record(files[i], i, e.what());
                }
            }
            add_lines(notes.str(), warnings);
            // The reader's warnings, then the notices, go ahead of those from the check; an
            // unreadable record keeps them too.
            facts[i].warnings.insert(facts[i].warnings.begin(), warnings.begin(), warnings.end());
        }
    };
    if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
    // Three files on 16 cores take three threads, the caller among them; an empty list leaves one,
    // which returns at once.
    if (threads > files.size()) threads = static_cast<unsigned>(std::max<std::size_t>(1, files.size()));
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t) pool.emplace_back(work);
    work();
    for (std::thread& t : pool) t.join();
    return survey_report(std::move(facts));
}
