/*
 * Holds a sub-block of length-prefixed "keyword value" strings in one buffer: an index of slots in
 * keyword order, then the entry bytes, which the slots address by offset. The read overloads
 * gather whole entries and pass them to assign, which indexes them and notes whether write could
 * send them out unchanged. An edit rebuilds a small block at once; for a large one it goes into a
 * map that lookups consult before the index, until put_pending merges it. Methods that walk the
 * index call settle() first, because edits kept aside are not in it.
 */
#include "seg2/string_block.h"

#include <cstring>
#include <algorithm>
#include <vector>

#include "seg2/byte_reader.h"
#include "seg2/byte_writer.h"
#include "seg2/notices.h"

namespace {

// All control characters count as blank, NUL and line ends included. The byte is taken unsigned,
// or those from 0x80 up could be negative and be trimmed too.
bool is_blank(unsigned char c) { return c <= 0x20 || c == 0x7F; }

// Any size other than 1 gives two bytes; measure, encoded_size and written_as_bytes follow the
// same rule and have to change with it.
std::string terminator_text(std::int8_t size, char first, char second) {
    std::string t(1, first);
    if (size != 1) t.push_back(second);
    return t;
}

const std::string note_keyword = "NOTE";

// Blocks of at least this many keywords keep their edits aside; a smaller one is put together
// again at each edit, which costs less than the map.
constexpr std::size_t edits_aside_from = 256;

// Byte order, as string_view's compare gives it; keywords mostly differ in their first byte,
// which is looked at before memcmp is called.
int keyword_compare(std::string_view a, std::string_view b) {
    // Compared unsigned to agree with string_view's own order, by which assign sorts. With signed
    // bytes a keyword starting with 0xE9 would come before one starting with A, and the binary
    // search would miss entries.
    if (!a.empty() && !b.empty() && a[0] != b[0])
        return static_cast<unsigned char>(a[0]) < static_cast<unsigned char>(b[0]) ? -1 : 1;
    const int c = a.compare(b);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

bool keyword_less(std::string_view a, std::string_view b) { return keyword_compare(a, b) < 0; }

constexpr std::size_t largest_chunk = std::size_t(1) << 20;

// A buffer of its own for one block.
std::shared_ptr<char> own_buffer(std::size_t n) { return std::shared_ptr<char>(new char[n], std::default_delete<char[]>()); }

}  // namespace

// Hands out n bytes, rounded up to a multiple of 8 (13 becomes 16), and sets owner to what keeps
// them alive. The pointer returned is good for as long as some copy of owner is held, even after
// the store has moved on to another chunk.
char* String_Store::allocate(std::size_t n, std::shared_ptr<const char>& owner) {
    // Kept aligned for the index at the front of each block.
    n = (n + 7) / 8 * 8;
    // A request above 256 KiB gets its own buffer, so the room left in the present chunk is not
    // given up for it.
    if (n > largest_chunk / 4) {
        std::shared_ptr<char> own = own_buffer(n);
        owner = own;
        return own.get();
    }
    if (capacity_ - used_ < n) {
        // Chunks grow with the record, so a small record takes little and a large one few.
        capacity_ = std::max(next_capacity_, n);
        if (next_capacity_ < largest_chunk) next_capacity_ *= 2;
        chunk_ = own_buffer(capacity_);
        used_ = 0;
    }
    char* room = chunk_.get() + used_;
    // Shares the count of the whole chunk while pointing at this block's part, so a chunk is freed
    // once the store and the last block carved from it have let go.
    owner = std::shared_ptr<const char>(chunk_, room);
    used_ += n;
    return room;
}

// Mode "f" trims the front, "e" the end and "b" both; with any other mode the text comes back
// unchanged. A text of blanks alone becomes empty, as the two loops stop where begin meets end.
std::string trim_blanks(const std::string& text, const std::string& mode) {
    const bool front = mode == "f" || mode == "b";
    const bool back = mode == "e" || mode == "b";
    std::size_t begin = 0;
    std::size_t end = text.size();
    if (front)
        while (begin < end && is_blank(static_cast<unsigned char>(text[begin]))) ++begin;
    if (back)
        while (end > begin && is_blank(static_cast<unsigned char>(text[end - 1]))) --end;
    return text.substr(begin, end - begin);
}

// Writes the slots at the front of a buffer, in 8 bytes each when narrow_ is set. The caller sets
// narrow_ for the new contents first, and the casts lose nothing only if every offset and length
// fits 16 bits.
void String_Block::put_index(char* to, const Slot* slots, std::size_t n) const {
    if (!narrow_) {
        if (n != 0) std::memcpy(to, slots, n * sizeof(Slot));
        return;
    }
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint16_t narrow[4] = {static_cast<std::uint16_t>(slots[i].key), static_cast<std::uint16_t>(slots[i].key_length),
                                         static_cast<std::uint16_t>(slots[i].value),
                                         static_cast<std::uint16_t>(slots[i].value_length)};
        std::memcpy(to + i * sizeof narrow, narrow, sizeof narrow);
    }
}

// Gives the first index whose keyword is not less than the one asked for, or count_ if there is
// none, so callers still have to check for equality. Edits kept aside are not looked at.
std::size_t String_Block::lower_bound(std::string_view keyword) const {
    std::size_t low = 0;
    std::size_t high = count_;
    while (low < high) {
        const std::size_t mid = low + (high - low) / 2;
        if (keyword_less(keyword_at(mid), keyword)) low = mid + 1;
        else high = mid;
    }
    return low;
}

// Gives count_ when there is no NOTE, an index the loops over the entries never reach, so their
// test for NOTE needs no special case.
std::size_t String_Block::note_index() const {
    const std::size_t i = lower_bound(note_keyword);
    return i < count_ && keyword_at(i) == note_keyword ? i : count_;
}

// There are three answers: a null pointer means no edit is waiting for the keyword, an empty
// optional that it was deleted, and a filled one holds its new value.
const std::optional<std::string>* String_Block::pending_edit(std::string_view keyword) const {
    if (!pending_.edits) return nullptr;
    const auto found = pending_.edits->find(keyword);
    return found == pending_.edits->end() ? nullptr : &found->second;
}

// A later edit of the same keyword replaces the earlier one, so put_pending meets each keyword
// once. The text is copied because the caller's view may not last until then.
void String_Block::keep_aside(std::string_view keyword, std::optional<std::string> value) {
    if (!pending_.edits) pending_.edits = std::make_unique<Edits>();
    const auto found = pending_.edits->find(keyword);
    if (found != pending_.edits->end()) found->second = std::move(value);
    else pending_.edits->emplace(std::string(keyword), std::move(value));
}

// Needs edits to be present. With A and C in the block, B set and C deleted, it takes A from the
// block, then B from the edits, then skips C on both sides, leaving A and B.
void String_Block::put_pending() {
    // One merge of the block's keywords and the edits, both in keyword order.
    const std::unique_ptr<Edits> edits = std::move(pending_.edits);
    // The list holds views, both of the present buffer and of the edits; the local edits map stays
    // alive until rebuild has copied their text.
    thread_local std::vector<Entry> list;
    list.clear();
    list.reserve(count_ + edits->size());
    auto edit = edits->begin();
    for (std::size_t i = 0; i < count_ || edit != edits->end();) {
        // On equal keywords the edit is taken, so that it can replace or drop the block's entry.
        // Testing i == count_ first keeps keyword_at within the index.
        const bool from_edits =
            i == count_ || (edit != edits->end() && keyword_compare(edit->first, keyword_at(i)) <= 0);
        if (!from_edits) {
            list.push_back(entry(i++));
            continue;
        }
        if (i < count_ && edit->first == keyword_at(i)) ++i;  // replaced or deleted
        if (edit->second) list.emplace_back(Text(edit->first), Text(*edit->second));
        ++edit;
    }
    rebuild(list.data(), list.size());
}

bool String_Block::has(std::string_view keyword) const {
    if (const std::optional<std::string>* edit = pending_edit(keyword)) return edit->has_value();
    const std::size_t i = lower_bound(keyword);
    return i < count_ && keyword_at(i) == keyword;
}

// Returns the value's bytes, not NUL-terminated, or null, in which case length is left as it was.
// The pointer leads into the buffer or into an edit kept aside, so it does not outlast a change of
// the block or the merge in put_pending.
const char* String_Block::find(std::string_view keyword, std::size_t& length) const {
    if (const std::optional<std::string>* edit = pending_edit(keyword)) {
        // A deletion kept aside hides the entry that the index still has.
        if (!*edit) return nullptr;
        length = (*edit)->size();
        return (*edit)->data();
    }
    const std::size_t i = lower_bound(keyword);
    if (i >= count_ || keyword_at(i) != keyword) return nullptr;
    const Slot s = slot(i);
    length = s.value_length;
    return bytes() + s.value;
}

// Looks up many keywords in one walk over the index. They have to be in ascending byte order,
// since i does not go back. With B and D in the block, asking for A, B and C gives an empty text,
// B's value and an empty text; a missing keyword therefore looks like one with an empty value.
void String_Block::find_sorted(const std::string_view* keywords, std::size_t n, Text* values) const {
    settle();
    std::size_t i = 0;
    for (std::size_t k = 0; k < n; ++k) {
        values[k] = Text();
        while (i < count_) {
            const int c = keyword_compare(keyword_at(i), keywords[k]);
            if (c < 0) {
                ++i;
                continue;
            }
            if (c == 0) values[k] = entry(i).second;
            break;
        }
    }
}

void String_Block::notice_missing(std::string_view keyword) {
    notices() << "Class: String_Block   Function: get_value   Error: Keyword " << keyword << " not found.\n";
}

// Takes entries with their length fields but without the end field, and replaces all that the
// block held. The bytes are copied, so raw need not outlive the call.
void String_Block::assign(const char* raw, std::size_t size, std::int8_t terminator_size, String_Store* store) {
    pending_.edits.reset();
    // One pass over the entries in file order: where each keyword and value lie, and whether
    // the bytes are already those the writer would produce.
    thread_local std::vector<Slot> slots;
    slots.clear();
    // The writer puts out terminators of one or two bytes, so with any other size t is 0 and the
    // bytes cannot count as being in its form.
    const std::size_t t = terminator_size == 1 || terminator_size == 2 ? static_cast<std::size_t>(terminator_size) : 0;
    bool in_form = t != 0;
    bool in_order = true;
    bool note_seen = false;
    const char* terminator = nullptr;
    std::string_view previous;
    std::size_t at = 0;
    while (at < size) {
        // The entries were checked before this pass, but bytes read in place from a mapped file
        // can change in between (another program cut the file short, and zero pages stand in
        // for what it held): an entry that no longer fits ends the block here, and the reader
        // reports the change.
        if (size - at < 2) break;
        const std::size_t entry = le16(reinterpret_cast<const unsigned char*>(raw + at));
        if (entry < 2 || entry > size - at) break;
        const std::size_t length = entry - 2u;
        const char* text = raw + at + 2;
        // Offsets count from the start of raw and stay right after the copy, since slots are
        // resolved from the first byte behind the index.
        const std::uint32_t base = static_cast<std::uint32_t>(at + 2);
        // The keyword ends at the first tab or blank. Without either, the whole text less its
        // terminator is the keyword and the value is empty.
        std::size_t k = length;
        // The tab is searched for only before the first blank, so the earlier of the two wins: in
        // "DELAY", tab, "0.5 s" the blank is at 9 and the tab at 5, and k becomes 5.
        if (const void* blank = std::memchr(text, ' ', length)) k = static_cast<std::size_t>(static_cast<const char*>(blank) - text);
        if (k != 0)
            if (const void* tab = std::memchr(text, '\t', k)) k = static_cast<std::size_t>(static_cast<const char*>(tab) - text);
        // The last t bytes are the terminator, whatever they hold; a negative size drops none.
        const std::size_t dropped =
            terminator_size > 0 ? std::min<std::size_t>(static_cast<std::size_t>(terminator_size), length) : 0;
        // For "DELAY 0.5" and one NUL, length is 10 and text_end is 9; k is 5, so the value runs
        // from 6 to 9.
        const std::size_t text_end = length - dropped;
        const std::size_t keyword_length = k == length ? text_end : k;
        // The value, trimmed at both ends, as a range of the text.
        std::size_t begin = k + 1;
        std::size_t end = text_end;
        // No separator, or one with nothing but the terminator behind it: the value is empty.
        if (k == length || begin > end) begin = end = 0;
        while (begin < end && is_blank(static_cast<unsigned char>(text[begin]))) ++begin;
        while (end > begin && is_blank(static_cast<unsigned char>(text[end - 1]))) --end;
        const Slot s{base, static_cast<std::uint32_t>(keyword_length), static_cast<std::uint32_t>(base + begin),
                     static_cast<std::uint32_t>(end - begin)};
        const std::string_view keyword(text, keyword_length);
        // Whether the keyword follows the one before it in byte order, as long as either order
        // still matters.
        const bool rising = slots.empty() || ((in_order || in_form) && keyword_less(previous, keyword));
        // In form means that writing the entry again would give the same bytes: one blank after
        // the keyword, nothing trimmed from the value, and the same terminator as the first entry.
        // The length is compared first, which also ensures that text[keyword_length] lies inside
        // the entry.
        if (in_form) {
            const std::size_t value_length = end - begin;
            if (length != keyword_length + 1 + value_length + t || text[keyword_length] != ' ' ||
                (value_length != 0 && begin != keyword_length + 1))
                in_form = false;
            else if (!terminator)
                terminator = text + length - t;
            else if (terminator[0] != text[length - t] || (t == 2 && terminator[1] != text[length - 1]))
                in_form = false;
            // The writer's order: keywords rising, NOTE last, so that nothing may follow it.
            if (note_seen) in_form = false;
            else if (keyword == note_keyword) note_seen = true;
            else if (!rising) in_form = false;
        }
        // Form and order are separate: UNITS followed by NOTE is how the writer puts them, yet the
        // index still has to be sorted. A repeated keyword is not rising either, so it ends both.
        if (!rising) in_order = false;
        previous = keyword;
        slots.push_back(s);
        at += 2 + length;
    }
    if (!in_order) {
        // Keyword order, the first of equal keywords kept.
        auto key = [raw](const Slot& s) { return std::string_view(raw + s.key, s.key_length); };
        // The sort has to be stable, or the entry kept of several equal ones might not be the
        // first in the file.
        std::stable_sort(slots.begin(), slots.end(), [&](const Slot& a, const Slot& b) { return key(a) < key(b); });
        slots.erase(std::unique(slots.begin(), slots.end(),
                                [&](const Slot& a, const Slot& b) { return key(a) == key(b); }),
                    slots.end());
    }
    count_ = slots.size();
    // Has to be set before put_index, which chooses the slot width by it.
    narrow_ = fits_narrow(size);
    buffer_size_ = index_size() + size;
    if (buffer_size_ == 0) {
        buffer_.reset();
    } else {
        char* b = nullptr;
        // With a store the block shares a chunk with others; without one it owns its buffer.
        if (store) {
            b = store->allocate(buffer_size_, buffer_);
        } else {
            std::shared_ptr<char> own = own_buffer(buffer_size_);
            b = own.get();
            buffer_ = std::move(own);
        }
        put_index(b, slots.data(), count_);
        if (size != 0) std::memcpy(b + index_size(), raw, size);
    }
    // 0 means that the bytes are not in the writer's form, -1 that they suit any terminator, and 1
    // or 2 gives the size of the terminator they carry.
    form_terminator_size_ = 0;
    if (count_ == 0) {
        form_terminator_size_ = -1;   // an empty block is in every form
    } else if (in_form && terminator) {
        form_terminator_size_ = static_cast<std::int8_t>(t);
        // Copied, since terminator points into raw, which belongs to the caller.
        form_terminator_[0] = terminator[0];
        form_terminator_[1] = t == 2 ? terminator[1] : 0;
    }
}

// Collects whole entries up to the end field. On damage the entries before it are still assigned,
// and the status tells the caller what stopped the reading.
String_Read_Status String_Block::read(Byte_Reader& in, std::int8_t terminator_size) {
    thread_local std::string raw;
    raw.clear();
    String_Read_Status status = String_Read_Status::complete;
    for (;;) {
        unsigned char field[2];
        if (in.read_some(field, 2) != 2) {
            status = String_Read_Status::cut_short;
            break;
        }
        const std::uint16_t length = le16(field);
        if (length == 0) break;  // the end field
        if (length < 2) {
            status = String_Read_Status::bad_length;
            break;
        }
        const std::size_t n = length - 2u;
        // Checked before raw grows, so an entry that runs past the input adds nothing to it.
        if (n > in.remaining()) {
            status = String_Read_Status::cut_short;
            break;
        }
        const std::size_t at = raw.size();
        raw.resize(at + 2 + n);
        std::memcpy(&raw[at], field, 2);
        if (in.read_some(&raw[at + 2], n) != n) {
            // Takes back the entry begun, as assign expects whole ones.
            raw.resize(at);
            status = String_Read_Status::cut_short;
            break;
        }
    }
    assign(raw.data(), raw.size(), terminator_size);
    return status;
}

// The same for bytes already in memory, which are checked in place and copied once, by assign. The
// caller's used is set only when the end field is found; after damage it keeps its old value.
String_Read_Status String_Block::read(const char* bytes, std::size_t size, std::int8_t terminator_size,
                                      std::size_t& used, String_Store* store) {
    std::size_t at = 0;
    String_Read_Status status = String_Read_Status::complete;
    for (;;) {
        // The subtraction cannot wrap: at moves past an entry only after that entry was found to
        // fit.
        if (size - at < 2) {
            status = String_Read_Status::cut_short;
            break;
        }
        const std::uint16_t length = le16(reinterpret_cast<const unsigned char*>(bytes + at));
        if (length == 0) {  // the end field
            used = at + 2;
            break;
        }
        if (length < 2) {
            status = String_Read_Status::bad_length;
            break;
        }
        const std::size_t n = length - 2u;
        if (n > size - at - 2) {
            status = String_Read_Status::cut_short;
            break;
        }
        at += 2 + n;
    }
    // Here at is the end of the last whole entry, so neither the end field nor a damaged entry is
    // passed on.
    assign(bytes, at, terminator_size, store);
    return status;
}

std::istream& String_Block::read(std::istream& in, std::int8_t terminator_size) {
    // From the stream's position on; an entry is at most 65533 bytes, so no length from the
    // stream can ask for more than that. The stream is left just after the end field.
    thread_local std::string raw;
    raw.clear();
    for (;;) {
        unsigned char field[2];
        in.read(reinterpret_cast<char*>(field), 2);
        if (in.gcount() != 2) break;
        const std::uint16_t length = le16(field);
        // Both the end field and a damaged length of 1 stop the reading here; this overload
        // reports no status, so callers cannot tell them apart.
        if (length < 2) break;
        const std::size_t at = raw.size();
        raw.resize(at + length);
        std::memcpy(&raw[at], field, 2);
        in.read(&raw[at + 2], static_cast<std::streamsize>(length - 2u));
        if (static_cast<std::size_t>(in.gcount()) != length - 2u) {
            raw.resize(at);
            break;
        }
    }
    assign(raw.data(), raw.size(), terminator_size);
    return in;
}

// Tells whether the stored bytes equal what write would compose with this terminator. Its answer
// has to follow any change to the layout or order that write uses.
bool String_Block::written_as_bytes(std::int8_t terminator_size, char first, char second) const {
    if (form_terminator_size_ == -1) return true;
    if (terminator_size == 1) return form_terminator_size_ == 1 && form_terminator_[0] == first;
    return form_terminator_size_ == 2 && form_terminator_[0] == first && form_terminator_[1] == second;
}

void String_Block::write(Byte_Writer& out, std::int8_t terminator_size, char first_terminator,
                         char second_terminator) const {
    settle();
    static const char end_field[2] = {0, 0};
    if (written_as_bytes(terminator_size, first_terminator, second_terminator)) {
        if (byte_count() != 0) out.write(bytes(), byte_count());
        out.write(end_field, 2);
        return;
    }
    const std::string terminator = terminator_text(terminator_size, first_terminator, second_terminator);
    // The whole sub-block is put together first and goes out in one write.
    thread_local std::string composed;
    composed.clear();
    // An entry is its length, the keyword, a blank, the value and the terminator. DELAY with 0.5
    // and one terminator byte takes 2 + 5 + 1 + 3 + 1 = 12, written as 0x0C 0x00. The field holds
    // 16 bits; seg2record::check_writable refuses longer entries before anything is written.
    auto add_entry_bytes = [&](const Entry& e) {
        const std::size_t length = 2 + e.first.size() + 1 + e.second.size() + terminator.size();
        composed.push_back(static_cast<char>(length & 0xFF));
        composed.push_back(static_cast<char>((length >> 8) & 0xFF));
        composed.append(e.first.data(), e.first.size());
        composed.push_back(' ');
        composed.append(e.second.data(), e.second.size());
        composed += terminator;
    };
    // NOTE goes last although the index has it in keyword order; assign and rebuild count on the
    // same order when they call a block in form.
    const std::size_t note = note_index();
    for (std::size_t i = 0; i < count_; ++i)
        if (i != note) add_entry_bytes(entry(i));
    if (note != count_) add_entry_bytes(entry(note));
    composed.append(end_field, 2);
    out.write(composed.data(), composed.size());
}

std::ostream& String_Block::write(std::ostream& out, std::int8_t terminator_size, char first_terminator,
                                  char second_terminator) const {
    Byte_Writer writer(out);
    write(writer, terminator_size, first_terminator, second_terminator);
    writer.flush();
    return out;
}

std::ostream& String_Block::print(std::ostream& out) const {
    settle();
    // The lines are put together and go out in one write.
    thread_local std::string text;
    text.clear();
    const std::size_t note = note_index();
    auto line = [&](std::size_t i) {
        const Entry e = entry(i);
        text.append(e.first.data(), e.first.size());
        text += ":  ";
        text.append(e.second.data(), e.second.size());
        text += '\n';
    };
    for (std::size_t i = 0; i < count_; ++i)
        if (i != note) line(i);
    if (note != count_) line(note);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    return out;
}

// Builds a new buffer from n entries, which have to be in keyword order without repeats, since the
// index takes them as they come.
void String_Block::rebuild(const Entry* entries, std::size_t n) {
    // In the writer's form for the terminator the block had (one NUL when it had none), so that
    // an edited block is still written as its bytes.
    std::int8_t t = form_terminator_size_ > 0 ? form_terminator_size_ : 1;
    const char term[2] = {form_terminator_size_ > 0 ? form_terminator_[0] : '\0',
                          form_terminator_size_ > 0 ? form_terminator_[1] : '\0'};
    std::size_t size = 0;
    bool fits = true;
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t length = 2 + entries[i].first.size() + 1 + entries[i].second.size() + static_cast<std::size_t>(t);
        // Such a length does not fit its field, so the block is not marked as in form. Lookups
        // still work, as they use the slots and not the length fields.
        if (length > 65535) fits = false;
        size += length;
    }
    // The entries given may be views of the present buffer, which stays until the new one is
    // complete.
    const bool narrow = fits_narrow(size);
    const std::size_t next_size = n * (narrow ? 8 : sizeof(Slot)) + size;
    std::shared_ptr<char> next = next_size != 0 ? own_buffer(next_size) : nullptr;
    // The entry bytes start behind the index, and the slots' offsets count from here.
    char* b = next.get() + (next_size - size);
    thread_local std::vector<Slot> slots;
    slots.resize(n);
    std::size_t at = 0;
    std::size_t note = n;
    for (std::size_t i = 0; i < n; ++i)
        if (entries[i].first == note_keyword) note = i;
    // At offset 0, DELAY with 0.5 and a terminator of one byte has its keyword at 2, the blank at
    // 7, the value at 8 and the terminator at 11; the next entry starts at 12.
    auto put = [&](std::size_t i) {
        const Entry& e = entries[i];
        const std::size_t length = 2 + e.first.size() + 1 + e.second.size() + static_cast<std::size_t>(t);
        b[at] = static_cast<char>(length & 0xFF);
        b[at + 1] = static_cast<char>((length >> 8) & 0xFF);
        const Slot s{static_cast<std::uint32_t>(at + 2), static_cast<std::uint32_t>(e.first.size()),
                     static_cast<std::uint32_t>(at + 3 + e.first.size()), static_cast<std::uint32_t>(e.second.size())};
        // An empty view may hold a null pointer, which memcpy must not be given even for 0 bytes.
        if (!e.first.empty()) std::memcpy(b + s.key, e.first.data(), e.first.size());
        b[s.key + s.key_length] = ' ';
        if (!e.second.empty()) std::memcpy(b + s.value, e.second.data(), e.second.size());
        std::memcpy(b + s.value + s.value_length, term, static_cast<std::size_t>(t));
        // Stored under i, not in the order of writing, so the index keeps keyword order while
        // NOTE's bytes go last.
        slots[i] = s;
        at += length;
    };
    for (std::size_t i = 0; i < n; ++i)
        if (i != note) put(i);
    if (note != n) put(note);
    narrow_ = narrow;
    put_index(next.get(), slots.data(), n);
    // The old buffer may be freed here, so entries that are views of it must not be used from this
    // point on.
    buffer_ = std::move(next);
    buffer_size_ = next_size;
    count_ = n;
    form_terminator_size_ = n == 0 ? -1 : fits ? t : 0;
    form_terminator_[0] = term[0];
    form_terminator_[1] = term[1];
}

void String_Block::set_keyword(std::string_view keyword, std::string_view value) {
    // Once edits are waiting, further ones have to join them whatever the block's size: lookups
    // ask the map first, so an older edit there would hide a newer one put into the buffer.
    if (pending_.edits || count_ >= edits_aside_from) {
        keep_aside(keyword, std::string(value));
        return;
    }
    const std::size_t i = lower_bound(keyword);
    const bool present = i < count_ && keyword_at(i) == keyword;
    thread_local std::vector<Entry> list;
    list.clear();
    list.reserve(count_ + 1);
    for (std::size_t j = 0; j < i; ++j) list.push_back(entry(j));
    list.emplace_back(Text(keyword), Text(value));
    // A keyword already present has its old entry skipped; otherwise the entry at i follows the
    // new one.
    for (std::size_t j = present ? i + 1 : i; j < count_; ++j) list.push_back(entry(j));
    rebuild(list.data(), list.size());
}

void String_Block::delete_keyword(std::string_view keyword) {
    // has() takes edits kept aside into account, so deleting a keyword twice gives the notice the
    // second time.
    if (!has(keyword)) {
        notices() << "Class String_Block, Function delete_keyword.\n"
                  << "Keyword " << keyword << " not found in string block.\n";
        return;
    }
    if (pending_.edits || count_ >= edits_aside_from) {
        keep_aside(keyword, std::nullopt);
        return;
    }
    // No edits are waiting here and has() found the keyword, so i is its exact place.
    const std::size_t i = lower_bound(keyword);
    thread_local std::vector<Entry> list;
    list.clear();
    for (std::size_t j = 0; j < count_; ++j)
        if (j != i) list.push_back(entry(j));
    rebuild(list.data(), list.size());
}

// A missing keyword gives an empty string and a notice; has() tells it from an empty value without
// one.
std::string String_Block::get_value(std::string_view keyword) const {
    std::size_t length = 0;
    if (const char* value = find(keyword, length)) return std::string(value, length);
    notice_missing(keyword);
    return std::string();
}

// The view lasts no longer than the pointer from find; use get_value where the block may change in
// the meantime.
String_Block::Text String_Block::get_value_view(std::string_view keyword) const {
    std::size_t length = 0;
    if (const char* value = find(keyword, length)) return Text(std::string_view(value, length));
    notice_missing(keyword);
    return Text();
}

// Adds up what the entries take when composed anew, and finds the longest, the first in keyword
// order on a tie. longest_keyword is a view of the buffer and does not outlast it.
String_Block::Encoded_Size String_Block::measure(std::int8_t terminator_size) const {
    settle();
    const std::uint64_t terminator = terminator_size == 1 ? 1 : 2;
    Encoded_Size size;
    for (std::size_t i = 0; i < count_; ++i) {
        const Slot s = slot(i);
        const std::uint64_t length = 2 + s.key_length + 1 + s.value_length + terminator;
        size.total += length;
        if (length > size.longest) {
            size.longest = length;
            size.longest_keyword = std::string_view(bytes() + s.key, s.key_length);
        }
    }
    return size;
}

std::uint64_t String_Block::encoded_size(std::int8_t terminator_size) const {
    settle();
    const std::int8_t written = terminator_size == 1 ? 1 : 2;
    // Bytes already in form are written as they stand, so their count plus the 2 of the end field
    // is the size, without a walk over the entries.
    if (form_terminator_size_ == written) return byte_count() + 2;
    return measure(terminator_size).total;
}

String_Block::Entries::operator Map() const {
    Map m;
    // Entries come in keyword order, so the end is the right hint and each insertion needs no
    // search.
    for (const Entry& e : *this) m.emplace_hint(m.end(), std::string(e.first), std::string(e.second));
    return m;
}

// Both sides are in keyword order, so one walk side by side is enough; the equal sizes keep j
// within b. Terminators and the order in the file do not count.
bool operator==(const String_Block::Entries& a, const String_Block::Entries& b) {
    if (a.size() != b.size()) return false;
    for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
        const String_Block::Entry x = *i;
        const String_Block::Entry y = *j;
        if (x.first != y.first || x.second != y.second) return false;
    }
    return true;
}

bool operator==(const String_Block::Entries& a, const String_Block::Map& b) {
    if (a.size() != b.size()) return false;
    auto j = b.begin();
    for (const String_Block::Entry& x : a) {
        if (x.first != j->first || x.second != j->second) return false;
        ++j;
    }
    return true;
}

std::ostream& operator<<(std::ostream& out, const String_Block::Entries& entries) {
    out << '{';
    bool first = true;
    for (const String_Block::Entry& e : entries) {
        // Gives {"DELAY": "0.5", "SKEW": "0"} for two entries and {} for none; quotes inside a
        // value are put out as they are.
        out << (first ? "" : ", ") << '"' << static_cast<std::string_view>(e.first) << "\": \""
            << static_cast<std::string_view>(e.second) << '"';
        first = false;
    }
    return out << '}';
}
