#ifndef QUARRIX_SEG2_STRING_BLOCK_H
#define QUARRIX_SEG2_STRING_BLOCK_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <istream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

class Byte_Reader;
class Byte_Writer;

// Removes the leading ("f"), trailing ("e") or both ("b") runs of blank bytes: 0x00-0x20 and
// 0x7F. Bytes from 0x80 up are characters (UTF-8, Latin-1) and are kept. Any other mode
// returns the text unchanged.
std::string trim_blanks(const std::string& text, const std::string& mode);

// How a string sub-block read ended.
enum class String_Read_Status {
    complete,       // the end field (an entry length of 0) was read
    cut_short,      // the input ended before the end field or inside an entry
    bad_length      // an entry length of 1, shorter than its own length field
};

// Room for the string blocks of the traces of one record as they are read: blocks are carved
// one after another out of shared chunks, so that thousands of traces take a few allocations
// and little more memory than their bytes in the file. A chunk lives as long as a block (or a
// copy of one) still uses it.
class String_Store {
public:
    // Room for n bytes, to be filled before the block is used; `owner` keeps it alive and
    // points at it.
    char* allocate(std::size_t n, std::shared_ptr<const char>& owner);

private:
    std::shared_ptr<char> chunk_;
    std::size_t used_ = 0;
    std::size_t capacity_ = 0;
    std::size_t next_capacity_ = std::size_t(16) << 10;
};

// The keyword strings of a file descriptor block or a trace descriptor block.
//
// On disk: entries of  | 2 bytes length L (this field included) | L-2 bytes text |, then a
// 2-byte end field of 0. The text is keyword, blank, value, terminator; on reading a tab
// also separates keyword and value and the last t bytes are dropped as the terminator.
//
// The keywords are kept in byte order of the keyword (the first of several equal keywords
// wins); NOTE is written and printed last. A block holds one buffer: an index of its entries
// followed by the entries' bytes as they came from the file. When those bytes are already
// what the writer produces (keywords in the writer's order, one blank, trimmed values, the
// same terminator), the block is written back as its bytes. An edit puts the block together
// again in the writer's form. On a block of many keywords, edits are kept aside (a sorted map
// of keyword to value, or to nothing for a deletion) and put in once, when the block is next
// listed, written or measured, so that thousands of edits cost one pass over the block, not
// one each; looking a keyword up sees them at once. A block with edits aside is put together
// by the first reader that lists it: settle() it before several threads read it at once.
class String_Block {
public:
    using Map = std::map<std::string, std::string>;

    // A keyword or value in the block: a view of its bytes that also converts to std::string.
    class Text : public std::string_view {
    public:
        constexpr Text() = default;
        constexpr Text(std::string_view v) : std::string_view(v) {}
        operator std::string() const { return std::string(data(), size()); }
    };
    using Entry = std::pair<Text, Text>;

    // The entries in keyword order, each a pair of views (first: keyword, second: value).
    // Valid until the block is changed or destroyed.
    class Entries {
    public:
        class iterator {
        public:
            using iterator_category = std::forward_iterator_tag;
            using value_type = Entry;
            using difference_type = std::ptrdiff_t;
            using pointer = const Entry*;
            using reference = Entry;
            struct Arrow {
                Entry e;
                const Entry* operator->() const { return &e; }
            };
            iterator() = default;
            iterator(const String_Block* b, std::size_t i) : block_(b), i_(i) {}
            Entry operator*() const { return block_->entry(i_); }
            Arrow operator->() const { return Arrow{block_->entry(i_)}; }
            iterator& operator++() {
                ++i_;
                return *this;
            }
            iterator operator++(int) {
                iterator before = *this;
                ++i_;
                return before;
            }
            bool operator==(const iterator& o) const { return i_ == o.i_ && block_ == o.block_; }
            bool operator!=(const iterator& o) const { return !(*this == o); }

        private:
            const String_Block* block_ = nullptr;
            std::size_t i_ = 0;
        };
        using const_iterator = iterator;
        using value_type = Entry;

        explicit Entries(const String_Block& b) : block_(&b) {}
        iterator begin() const { return iterator(block_, 0); }
        iterator end() const { return iterator(block_, block_->count_); }
        std::size_t size() const { return block_->count_; }
        bool empty() const { return block_->count_ == 0; }
        operator Map() const;

    private:
        const String_Block* block_;
    };

    std::istream& read(std::istream& in, std::int8_t terminator_size);
    String_Read_Status read(Byte_Reader& in, std::int8_t terminator_size);
    // From bytes already in memory; `used` becomes the bytes the sub-block took (end field
    // included) when it is complete.
    // The buffer comes from `store` when one is given.
    String_Read_Status read(const char* bytes, std::size_t size, std::int8_t terminator_size, std::size_t& used,
                            String_Store* store = nullptr);

    std::ostream& write(std::ostream& out, std::int8_t terminator_size, char first_terminator,
                        char second_terminator) const;
    void write(Byte_Writer& out, std::int8_t terminator_size, char first_terminator,
               char second_terminator) const;

    std::ostream& print(std::ostream& out) const;

    void set_keyword(std::string_view keyword, std::string_view value);
    // All the entries at once, in rising keyword order with no two alike: the block that
    // set_keyword would make of them one after the other, made once.
    void assign_entries(const Entry* entries, std::size_t n) {
        pending_.edits.reset();
        rebuild(entries, n);
    }
    void delete_keyword(std::string_view keyword);
    std::string get_value(std::string_view keyword) const;
    // get_value without the copy: the same notice for a missing keyword, an empty view then.
    // Valid until the block is changed.
    Text get_value_view(std::string_view keyword) const;
    // The value without a copy and without the notice of get_value; nullptr when the keyword
    // is not there. The view is valid until the block is changed.
    const char* find(std::string_view keyword, std::size_t& length) const;
    // The values of several keywords in one pass over the block, `keywords` in rising byte
    // order: values[i] views the value of keywords[i], or is null (data() == nullptr) when the
    // keyword is not there; no notices. Valid until the block is changed.
    void find_sorted(const std::string_view* keywords, std::size_t n, Text* values) const;
    // The notice get_value gives for a keyword that is not there.
    static void notice_missing(std::string_view keyword);

    // What the sub-block takes when written with a terminator of this size, without any limit
    // applied: all its bytes (end field included) and the length of its longest entry.
    struct Encoded_Size {
        std::uint64_t total = 2;
        std::uint64_t longest = 0;
        std::string_view longest_keyword;
    };
    Encoded_Size measure(std::int8_t terminator_size) const;
    std::uint64_t encoded_size(std::int8_t terminator_size) const;

    Entries entries() const {
        settle();
        return Entries(*this);
    }
    bool empty() const {
        settle();
        return count_ == 0;
    }
    bool has(std::string_view keyword) const;
    // Puts the edits kept aside into the block; nothing when there are none.
    void settle() const {
        if (pending_.edits) const_cast<String_Block*>(this)->put_pending();
    }

private:
    // Offsets into the entry bytes, which follow the index in the buffer. The index holds them
    // in 16 bits each when the entry bytes are fewer than 64 KiB (as every block inside its
    // descriptor is), in 32 bits otherwise.
    struct Slot {
        std::uint32_t key;
        std::uint32_t key_length;
        std::uint32_t value;
        std::uint32_t value_length;
    };
    Slot slot(std::size_t i) const {
        Slot s;
        if (narrow_) {
            std::uint16_t n[4];
            std::memcpy(n, buffer_.get() + i * sizeof n, sizeof n);
            s = Slot{n[0], n[1], n[2], n[3]};
        } else {
            std::memcpy(&s, buffer_.get() + i * sizeof(Slot), sizeof s);
        }
        return s;
    }
    static bool fits_narrow(std::size_t entry_bytes) { return entry_bytes <= 0xFFFF; }
    std::size_t index_size() const { return count_ * (narrow_ ? 8 : sizeof(Slot)); }
    // Lays out the index of n slots (narrow or wide as the block is) at `to`.
    void put_index(char* to, const Slot* slots, std::size_t n) const;
    const char* bytes() const { return buffer_.get() + index_size(); }
    std::size_t byte_count() const { return buffer_size_ - index_size(); }
    Entry entry(std::size_t i) const {
        const Slot s = slot(i);
        const char* b = bytes();
        return Entry(Text(std::string_view(b + s.key, s.key_length)), Text(std::string_view(b + s.value, s.value_length)));
    }
    std::string_view keyword_at(std::size_t i) const {
        const Slot s = slot(i);
        return std::string_view(bytes() + s.key, s.key_length);
    }
    std::size_t lower_bound(std::string_view keyword) const;
    std::size_t note_index() const;   // count_ when there is no NOTE
    // Takes the complete entries in raw[0 .. size) (length fields included, no end field).
    void assign(const char* raw, std::size_t size, std::int8_t terminator_size, String_Store* store = nullptr);
    // Puts the block together in the writer's form from keywords and values in keyword order.
    void rebuild(const Entry* entries, std::size_t n);
    bool written_as_bytes(std::int8_t terminator_size, char first, char second) const;

    // Edits kept aside, keyword to value (nothing: deleted); copied with the block.
    using Edits = std::map<std::string, std::optional<std::string>, std::less<>>;
    struct Pending {
        std::unique_ptr<Edits> edits;
        Pending() = default;
        Pending(const Pending& o) : edits(o.edits ? std::make_unique<Edits>(*o.edits) : nullptr) {}
        Pending(Pending&&) noexcept = default;
        Pending& operator=(const Pending& o) {
            if (this != &o) edits = o.edits ? std::make_unique<Edits>(*o.edits) : nullptr;
            return *this;
        }
        Pending& operator=(Pending&&) noexcept = default;
    };
    // The edit kept aside for a keyword, or nullptr.
    const std::optional<std::string>* pending_edit(std::string_view keyword) const;
    void keep_aside(std::string_view keyword, std::optional<std::string> value);
    void put_pending();

    Pending pending_;
    std::shared_ptr<const char> buffer_;
    std::size_t buffer_size_ = 0;
    std::size_t count_ = 0;
    bool narrow_ = true;
    // The terminator the entry bytes are in the writer's form for; size 0: they are not.
    std::int8_t form_terminator_size_ = 0;
    char form_terminator_[2] = {0, 0};

    friend bool operator==(const Entries& a, const Entries& b);
};

bool operator==(const String_Block::Entries& a, const String_Block::Entries& b);
bool operator==(const String_Block::Entries& a, const String_Block::Map& b);
inline bool operator==(const String_Block::Map& a, const String_Block::Entries& b) { return b == a; }
inline bool operator!=(const String_Block::Entries& a, const String_Block::Entries& b) { return !(a == b); }
inline bool operator!=(const String_Block::Entries& a, const String_Block::Map& b) { return !(a == b); }
inline bool operator!=(const String_Block::Map& a, const String_Block::Entries& b) { return !(b == a); }
std::ostream& operator<<(std::ostream& out, const String_Block::Entries& entries);

#endif
