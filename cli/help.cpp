// --help (or -h, -help) and --version. The manual (docs/) carries the same synopses, grammars and
// exit statuses: each command's page opens with its command line, and docs/command-line.md shows
// this text in full, both checked by tests/e2e/docs_examples_test.cpp. A change here is a change
// there.
#include <cstring>
#include <iostream>
#include <string>

#include "cli/command_frame.h"
#include "cli/command_table.h"
#include "cli/help.h"

namespace {

// lines_from cuts pieces out of this text by its layout, so the layout is part of the code. A
// command's entry starts with two blanks, the command word and a blank, its further lines are
// indented deeper, and a grammar line starts with two blanks and its name. An empty line ends a
// paragraph. A continuation line that began with two blanks and a dash would cut the help of its
// command short.
const char usage[] =
    "usage: quarrix COMMAND [OPTIONS]\n"
    "\n"
    "Reads, reports on, edits and builds SEG-2 seismic record files. One command per\n"
    "run; options may stand in any order, each value right after its option. When\n"
    "several command words are given, the first of this list is the command.\n"
    "Trace numbers count from 1; FIRST LAST is a range, both included.\n"
    "\n"
    "Commands:\n"
    "  -delete_traces FIRST LAST -infile FILE -outfile FILE\n"
    "      remove traces FIRST to LAST\n"
    "  -zero_traces FIRST LAST -infile FILE -outfile FILE\n"
    "      set every sample of traces FIRST to LAST to zero\n"
    "  -print -infile FILE [-concise | -json]\n"
    "      report the whole record, with -concise a summary and one line per trace,\n"
    "      with -json the record as one JSON document\n"
    "  -set_keywords -infile FILE -outfile FILE < SCRIPT\n"
    "      set keywords by the edit script on standard input\n"
    "  -delete_keywords -infile FILE -outfile FILE < SCRIPT\n"
    "      delete keywords by the edit script on standard input\n"
    "  -extract_traces -infile FILE -tracefile RAW\n"
    "      write every sample as a 32-bit float, trace after trace, to the raw file\n"
    "  -create_seg2 -tracefile RAW -outfile FILE < TABLE\n"
    "      build a record of 32-bit float traces from the raw file and the table\n"
    "  -merge -outfile FILE < LIST\n"
    "      collect one trace from each listed file into a new record\n"
    "  -scale_traces FACTOR -infile FILE -outfile FILE\n"
    "      multiply every sample by FACTOR\n"
    "  -stack_traces add|subtract -infile1 FILE -infile2 FILE -outfile FILE\n"
    "      add the traces of the second record to the first, or subtract them\n"
    "  -export_segy -infile FILE | -list LIST -outfile OUT.sgy [-samples N] [-delay D]\n"
    "        [-revision 1|2]\n"
    "      convert the record, or the records listed one path a line (LIST - reads\n"
    "      them from standard input), one ensemble each, to one SEG-Y rev 1 file\n"
    "      (-revision 2: rev 2.0, with the exact sample interval of 62.5 us and the\n"
    "      like); N pads or cuts every trace to N samples, D is rule or as_written\n"
    "  -plot -infile FILE | -list LIST -outfile PICTURE [-gain G] [-agc_window S]\n"
    "        [-dc keep] [-tmin T] [-tmax T] [-delay as_written] [-picks auto|CSV]\n"
    "        [-width W] [-height H]\n"
    "      draw the traces as SVG, PNG or PDF (by PICTURE's ending; a list as one\n"
    "      PDF, a page per record); G is trace, record or agc, S, T seconds; mark\n"
    "      the first breaks picked now or read from a CSV; W and H pixels (100 to\n"
    "      20000, 1200 x 800, at most 100 million pixels)\n"
    "  -repair -infile FILE -outfile FILE\n"
    "      write a sound copy of a record stored big-endian or with unaligned blocks\n"
    "  -pick_first_breaks -infile FILE | -list LIST [-outfile PICKS]\n"
    "        [-velocity VMIN VMAX] [-window TMIN TMAX] [-delay D]\n"
    "      pick the first break of every trace, as CSV (standard output without\n"
    "      -outfile), .sgt or .json by PICKS' ending; options -velocity VMIN VMAX\n"
    "      (apparent velocities, 100 8000), -window TMIN TMAX (seconds after the\n"
    "      shot to search, the whole record), -delay rule|as_written\n"
    "  -import_segy -infile FILE.sgy -outfile RECORD [-split] [-delay D]\n"
    "      convert a SEG-Y file into a SEG-2 record, or with -split one record per\n"
    "      field record number, RECORD_NNNN.seg2\n"
    "  -survey -list LIST [-outfile REPORT] [-delay as_written]\n"
    "      check the records of a survey: one line per record, then the findings;\n"
    "      text, or JSON or CSV by REPORT's ending (.txt, .json, .csv)\n"
    "  -set_geometry -list LIST -sources S -receivers R [-stations F] -outdir DIR\n"
    "      copy the records into DIR with the positions of the station tables S\n"
    "      and R (station x y z a line); F gives records their shot stations\n"
    "  -review -infile FILE | -list LIST -outfile PAGE.html [-picks auto|CSV]\n"
    "        [-tmin T] [-tmax T] [-delay as_written]\n"
    "      write one HTML page (no server, opened from the disk) to review the\n"
    "      picks of the line shot by shot in a browser, correct them and save them\n"
    "      as -pick_first_breaks writes them (CSV, .sgt); the picker's picks or a\n"
    "      CSV's; traces from T (0) to T (the latest pick and half of it) seconds\n"
    "  -dispersion -infile FILE | -list LIST -outfile OUT [-transform T]\n"
    "        [-frequency FMIN FMAX] [-velocity VMIN VMAX] [-velocities N]\n"
    "        [-window TMIN TMAX] [-offset MIN MAX] [-df DF] [-wavelengths] [-delay D]\n"
    "      the dispersion image of a shot (of a list: its shots' images averaged)\n"
    "      and its fundamental-mode curve: OUT .png, .svg or .pdf the picture, .csv\n"
    "      the curve, .json both; T is phase_shift, fdbf, fk or slant_stack; by\n"
    "      default 3 to 100 Hz, 100 to 1000 m/s, N 400, the window from the shot to\n"
    "      the end, every trace, DF 0.5 Hz; -wavelengths: lines of one wavelength\n"
    "  --help (or -h, -help), --version\n"
    "      this text; the version\n"
    "\n"
    "Standard input, in words ({...}... repeats; a [HEADING] is skipped):\n"
    "  SCRIPT  {f KEYWORD VALUE | t FIRST LAST KEYWORD VALUE}...  (delete: no VALUE)\n"
    "  TABLE   KEY VALUE KEY VALUE [HEADING] Z {N SAMPLES DELAY INTERVAL X Y Z}...\n"
    "  LIST    [HEADING] No. {FILE TRACE}...\n"
    "  f: the file descriptor block; t: traces FIRST to LAST; VALUE: rest of the line\n"
    "\n"
    "Exit status: 0 done, warnings included; 1 the command failed (an existing output\n"
    "file keeps what it held); 2 the command line cannot be run.\n"
    "See quarrix(1).\n";

}  // namespace

// Answers by searching the whole line with find_option, where 0 means the word is absent. True
// means the text was written and status holds the exit status; the caller then has nothing left to
// run.
bool is_help_request(const Command_Line& cl, int& status) {
    if (find_option("--help", cl.argc, cl.argv) != 0 || find_option("-h", cl.argc, cl.argv) != 0 ||
        find_option("-help", cl.argc, cl.argv) != 0) {
        std::cout << usage;
        // The flush comes before the stream is tested: text still in the buffer has not failed
        // yet, so without it a full disk or a closed output could go unnoticed and the status
        // would read as success.
        std::cout.flush();
        status = std::cout ? exit_ok : exit_failed;
        return true;
    }
    // Tested after the help words, so a line with both --help and --version gets the help text
    // alone.
    if (find_option("--version", cl.argc, cl.argv) != 0) {
        std::cout << "quarrix " << QUARRIX_VERSION << '\n';
        std::cout.flush();
        status = std::cout ? exit_ok : exit_failed;
        return true;
    }
    // Nothing was written here and status keeps the value the caller gave it.
    return false;
}

namespace {

// Compares whole words, with the same three spellings is_help_request looks for; a longer word
// such as -height does not match -h.
bool is_help_word(const char* word) {
    return std::strcmp(word, "--help") == 0 || std::strcmp(word, "-h") == 0 || std::strcmp(word, "-help") == 0;
}

// The lines of the help text from the one that begins with `start` up to the next line that
// begins with `next` (or the end of its paragraph).
std::string lines_from(const std::string& text, const std::string& start, const char* next) {
    // The newline put before start ties the match to the beginning of a line, so the same words in
    // the middle of a description are passed over. The very first line of the text can therefore
    // not be found, which does no harm as it is the usage line.
    const std::size_t at = text.find("\n" + start);
    // An unknown start gives an empty string, which the caller can append or print without a test.
    if (at == std::string::npos) return "";
    // The position of the first character of the matched line, one past the newline that was found
    // with it.
    std::size_t end = at + 1;
    // The test stands at the end of the loop because the first line often begins with next itself:
    // the entry of -print starts with the two blanks and dash that mark the following entry, and a
    // test up front would return nothing.
    do {
        end = text.find('\n', end);
        // The last line has no newline to end it, so the rest of the text is the answer.
        if (end == std::string::npos) return text.substr(at + 1);
        // Now at the start of the following line. The loop condition checks end against the size
        // first, since a text that ends in a newline leaves end equal to it.
        ++end;
    } while (end < text.size() && text.compare(end, std::strlen(next), next) != 0 && text[end] != '\n');
    // The length runs from at + 1 to end, so the newline of the last line is kept and pieces can
    // be joined as they are.
    return text.substr(at + 1, end - at - 1);
}

}  // namespace

// Scans the line once, then cuts the command's entry out of usage with lines_from and adds the
// grammars that entry refers to. On false, nothing is written and status is not set, so the
// command can go on as usual.
bool is_command_help_request(const Command_Line& cl, const Command_Entry& command, bool strict, int& status) {
    bool help = false;
    bool others = false;
    // Starts at 1 to pass over the program name. A repeated command word does not count as another
    // word.
    for (int i = 1; i < cl.argc; ++i) {
        if (is_help_word(cl.argv[i])) help = true;
        else if (std::strcmp(cl.argv[i], command.word) != 0) others = true;
    }
    // For example, "-print -h" is answered either way, while "-print -infile a.dat -h" sets others
    // and is answered only when strict is true.
    if (!help || (others && !strict)) return false;
    const std::string text = usage;
    // The blank after the word keeps it from matching a longer command word that begins the same
    // way. The entry ends at the next line with two blanks and a dash; for -dispersion, the last
    // command, that is the --help line.
    std::string part = lines_from(text, std::string("  ") + command.word + " ", "  -");
    // The grammar of what the command reads from standard input.
    for (const char* input : {"SCRIPT", "TABLE", "LIST"}) {
        // The redirection sign decides: -merge shows "< LIST" and gets the grammar, while -survey
        // takes "-list LIST" as an option and gets none.
        if (part.find(std::string("< ") + input) == std::string::npos) continue;
        // Every grammar line starts with two blanks, so this stop mark takes exactly one line.
        part += lines_from(text, std::string("  ") + input + " ", "  ");
        // The line that explains f, t and VALUE belongs to edit scripts only; the empty line after
        // it ends the piece.
        if (std::strcmp(input, "SCRIPT") == 0) part += lines_from(text, "  f: ", "  ");
    }
    std::cout << part;
    // Flushed before the test, as in is_help_request, so that a failed write shows in the status.
    std::cout.flush();
    status = std::cout ? exit_ok : exit_failed;
    return true;
}
