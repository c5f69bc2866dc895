#ifndef QUARRIX_CLI_MERGE_LIST_H
#define QUARRIX_CLI_MERGE_LIST_H

#include <cstdint>
#include <functional>
#include <istream>
#include <string>
#include <vector>

class seg2record;

struct Merge_Pair {
    std::string file;
    std::uint32_t trace = 0;   // one-based as typed
};

// The merge list: a heading up to the token "No.", then pairs of file name and trace number.
// Refuses (std::invalid_argument) a list without "No." or a file name without its number.
// Every file name read, also one left without its number, is added to names_read (when given)
// before a refusal, so that a broken list can still be checked against the output.
std::vector<Merge_Pair> read_merge_list(std::istream& in, std::vector<std::string>* names_read = nullptr);

// Reads the named file into the record (replacing its contents).
using Record_Loader = std::function<void(const std::string& file, seg2record& into)>;
void load_record_file(const std::string& file, seg2record& into);
// The same reading and checks without the samples.
void load_record_headers(const std::string& file, seg2record& into);

// The first pair's record reduced to its trace, then the trace of every later pair appended.
// Each file is read once however often the list names it, and kept only while later pairs
// still need it. When `sources` is given, it receives for every trace of the result the offset
// of that trace in its file (the trace pointer it was read from), so that a loader that leaves
// the samples in the file lets them be read when the result is written.
void merge_traces(seg2record& result, const std::vector<Merge_Pair>& pairs,
                  const Record_Loader& load = load_record_file, std::vector<std::uint32_t>* sources = nullptr);

#endif
