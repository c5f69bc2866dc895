// -survey: the checks of a list of records, as one report.
#include <unistd.h>

#include <cstring>
#include <iostream>
#include <mutex>

#include "analysis/survey_run.h"
#include "analysis/in_order_pool.h"
#include "cli/command_frame.h"
#include "cli/commands.h"
#include "files/checked_open.h"
#include "cli/listed_input.h"
#include "cli/record_lists.h"
#include "formats/survey_report.h"
#include "seg2/seg2record.h"

namespace {

// The value of an optional option; nullptr when absent, `missing` set when it stands last.
const char* optional_value(const Command_Line& cl, const char* option, bool& missing) {
    // Position 0 can stand for "absent" because argv[0] is the program's name, never an option.
    const int i = find_option(option, cl.argc, cl.argv);
    if (i == 0) return nullptr;
    if (i + 1 >= cl.argc) {
        std::cerr << "The option " << option << " of -survey needs a value after it.\n";
        // Both failures return nullptr, so the caller must test missing to tell an option without
        // a value from one not given.
        missing = true;
        return nullptr;
    }
    return cl.argv[i + 1];
}

}  // namespace

int run_survey(const Command_Line& cl, int k) {
    const char* list_word = list_option(cl, k);
    if (!list_word) return exit_usage;
    const std::string list = list_word;
    bool missing = false;
    const char* output = optional_value(cl, "-outfile", missing);
    if (missing) return exit_usage;
    // Stays text when there is no -outfile; otherwise the ending of the output name chooses the
    // form.
    Survey_Form form = Survey_Form::text;
    if (output && !survey_form_of(output, form)) {
        std::cerr << "The report " << output << " must end in .txt, .json or .csv.\n";
        return exit_usage;
    }
    Delay_Reading delay = Delay_Reading::rule;
    if (!delay_option(cl, delay)) return exit_usage;

    std::vector<Listed_Record> listed;
    if (!records_to_read(cl.argv[k], nullptr, list.c_str(), output, {}, listed)) return exit_failed;

    std::vector<std::string> names;
    for (const Listed_Record& r : listed) names.push_back(r.as_given);
    // On a terminal, one line counts the records as they are begun, rewritten in place.
    const bool terminal = ::isatty(STDERR_FILENO) == 1;
    // Left empty when standard error is not a terminal, so that a log or pipe receives no control
    // sequences.
    Survey_Progress progress;
    if (terminal)
        progress = [&](std::size_t count, std::size_t total, std::size_t index) {
            // The carriage return goes back to the start of the line and \033[K erases what is
            // left after the new text, so a short name leaves no tail of a longer one.
            std::cerr << "\rReading " << count << " of " << total << ": " << names[index] << "\033[K" << std::flush;
        };
    // Needed only to find the largest file, from which record_threads derives the number of
    // threads.
    std::vector<std::string> paths;
    for (const Listed_Record& r : listed) paths.push_back(r.path);
    const Survey_Report report = run_survey(
        names, [&](std::size_t i, seg2record& record, std::vector<std::string>& warnings) {
            // One buffer per thread, reused from record to record. The Listed_Input lasts for a
            // single statement, so what the survey needs, samples included, must be in record once
            // read returns.
            thread_local std::vector<char> bytes;
            Listed_Input(listed[i], true, &bytes).read(record, warnings, true);
        }, delay, progress, record_threads(largest_file_size(paths)));
    // Clears the progress line first, or the warnings would begin on top of it.
    if (terminal) std::cerr << "\r\033[K" << std::flush;
    for (const Record_Facts& r : report.records)
        for (const std::string& line : r.warnings) std::cerr << line << '\n';

    // Only a list with no readable record at all fails here: with one readable out of ten the
    // report is still written.
    if (report.readable() == 0) {
        for (const Record_Facts& r : report.records) std::cerr << r.file << ": " << r.message << '\n';
        std::cerr << "No listed record could be read; nothing was written.\n";
        return exit_failed;
    }
    if (!output) {
        write_survey_report(std::cout, report, form);
        return check_report_written() ? exit_ok : exit_failed;
    }
    // The survey is finished by now, so a run that fails earlier leaves an existing report alone.
    Atomic_Output out;
    if (!open_output(out, output)) return exit_failed;
    write_survey_report(out.stream(), report, form);
    return commit_output(out, output) ? exit_ok : exit_failed;
}
