/*
 * Presents the keyword block of a record or of one trace to Python as a mutable mapping. No copy
 * of the block is kept: each call fetches it again through block(), so edits made elsewhere show
 * at once. Reading turns stored bytes into text; writing finds the stored form of the key, checks
 * key and value, asks whether the record may change, and only then runs the record's own operation
 * and issues its notices. The compound methods such as pop, update and clear are built on get, set
 * and remove, so they keep the same checks.
 */
#include "python/keywords.h"

#include <stdexcept>
#include <vector>

#include "python/python_notices.h"
#include "python/python_text.h"
#include "seg2/string_block.h"

namespace py = pybind11;

namespace {

// A fixed ASCII list instead of std::isspace, which depends on the locale and is undefined for
// negative char values. Bytes of a multi-byte UTF-8 character, such as A0, therefore do not count
// as white.
bool is_white(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// A keyword is read back up to its first blank or tab, and an edit script gives it as one word.
void check_keyword(const std::string& keyword) {
    if (keyword.empty()) throw std::invalid_argument("A keyword cannot be empty.");
    for (const char c : keyword)
        if (is_white(c))
            throw std::invalid_argument("The keyword \"" + keyword +
                                        "\" is not one word; a SEG-2 keyword holds no blank, tab or line end.");
    // A std::string carries its own length, so find sees a NUL in the middle too, as in the key
    // b"A\0B".
    if (keyword.find('\0') != std::string::npos)
        throw std::invalid_argument("A keyword cannot hold a NUL byte: the entry would end there when it is read back.");
}

// An entry ends at its first NUL byte: a value holding one would be read back cut short.
void check_value(const std::string& keyword, const std::string& value) {
    if (value.find('\0') != std::string::npos)
        throw std::invalid_argument("The value of " + keyword +
                                    " holds a NUL byte; the entry would end there when it is read back.");
}

// Values are str; numbers are accepted and written as Python writes them.
py::object value_text(const py::handle& value) {
    if (PyUnicode_Check(value.ptr()) || PyBytes_Check(value.ptr())) return py::reinterpret_borrow<py::object>(value);
    // bool is a subclass of int in Python and would pass PyLong_Check, so it is excluded by name:
    // 3 becomes "3" and 12.5 becomes "12.5", while True raises TypeError.
    if ((PyLong_Check(value.ptr()) && !PyBool_Check(value.ptr())) || PyFloat_Check(value.ptr())) return py::str(value);
    throw py::type_error(std::string("keyword values are str, bytes, int or float, not ") + Py_TYPE(value.ptr())->tp_name);
}

// Returns copies of the keywords, so a caller may change the block while walking the list, as
// clear does.
std::vector<std::string> stored_keywords(const String_Block& block) {
    std::vector<std::string> keys;
    for (const auto& e : block.entries()) keys.push_back(std::string(e.first));
    return keys;
}

py::list key_list(const Keywords& k) {
    py::list keys;
    for (const std::string& key : stored_keywords(k.block())) keys.append(bytes_as_text(key));
    return keys;
}

// Two stored keywords that read as the same text would share one dict entry, the later one
// winning: the bytes C3 A9 and the single byte E9 both read as "é".
py::dict as_dict(const Keywords& k) {
    py::dict d;
    for (const auto& e : k.block().entries()) d[bytes_as_text(std::string(e.first))] = bytes_as_text(std::string(e.second));
    return d;
}

}  // namespace

// The trace decides: record is used only when trace is null. The reference points into the record
// model, so fetch it again for each operation instead of keeping it.
const String_Block& Keywords::block() const { return trace ? trace->trace().strings : record->record.strings; }

// Tries the UTF-8 bytes first, then the Latin-1 bytes of the same text. With a keyword stored as
// the byte E9, the key "é" gives C3 A9, which is not found, and then E9, which is. When neither is
// stored the UTF-8 form is returned, so a new keyword is written as UTF-8. A bytes key is taken
// literally and never tried in a second form.
std::string Keywords::key(const py::handle& key) const {
    const std::string utf8 = text_as_bytes(key);
    if (PyBytes_Check(key.ptr()) || block().has(utf8)) return utf8;
    // A keyword read as Latin-1 is found by the same text.
    PyObject* latin1 = PyUnicode_AsLatin1String(key.ptr());
    // Text with a character above U+00FF has no Latin-1 form. The Python error must be cleared, or
    // it would stay pending and surface in some later, unrelated call.
    if (!latin1) {
        PyErr_Clear();
        return utf8;
    }
    const std::string bytes = py::reinterpret_steal<py::bytes>(latin1);
    return block().has(bytes) ? bytes : utf8;
}

// A key of another type is simply absent, as in a dict with only str keys: 5 in record.keywords is
// False, whereas get raises TypeError for it.
bool Keywords::has(const py::handle& k) const {
    if (!PyUnicode_Check(k.ptr()) && !PyBytes_Check(k.ptr())) return false;
    return block().has(key(k));
}

py::str Keywords::get(const py::handle& k) const {
    const std::string stored = key(k);
    // The message is the repr of the key as the caller gave it, not of the stored bytes.
    if (!block().has(stored)) throw py::key_error(py::repr(k).cast<std::string>());
    return bytes_as_text(block().get_value(stored));
}

// Every check runs before the record is touched, so a refused key or value leaves the block as it
// was.
void Keywords::set(const py::handle& k, const py::handle& value) {
    const std::string stored = key(k);
    check_keyword(stored);
    const String_Block& strings = block();
    // The present value goes along so that unchanged text keeps its bytes: a value stored as E9
    // reads as "é", and setting "é" again yields E9, not C3 A9. It is copied because the
    // comparison needs it beside the new value; an absent keyword passes null and gets plain
    // UTF-8.
    const std::string current = strings.has(stored) ? strings.get_value(stored) : std::string();
    const std::string bytes = trim_blanks(text_as_bytes(value_text(value), strings.has(stored) ? &current : nullptr), "b");
    check_value(stored, bytes);
    (trace ? trace->owner() : *record).check_changeable();
    // Made only now, just before the edit, so it collects the notices of this operation alone.
    // They are issued after the edit: when warnings are errors, the exception arrives with the new
    // value already stored.
    Python_Notices notices;
    // The index is given twice because the operation works on a range of traces, first to last;
    // here the range is one trace.
    if (trace) trace->record().set_keyword(trace->index(), trace->index(), stored, bytes);
    else record->record.set_keyword(stored, bytes);
    notices.warn();
}

// The form of the keyword is not checked as in set, so an entry whose name set would refuse can
// still be deleted. An absent keyword is no KeyError here but a notice from the record operation.
void Keywords::remove(const py::handle& k) {
    const std::string stored = key(k);
    (trace ? trace->owner() : *record).check_changeable();
    Python_Notices notices;
    if (trace) trace->record().delete_keyword(trace->index(), trace->index(), stored);
    else record->record.delete_keyword(stored);
    notices.warn();
}

void bind_keywords(py::module_& m) {
    py::class_<Keywords> cls(m, "Keywords", R"doc(
The keywords of a record's file descriptor block (``record.keywords``) or of one trace
(``trace.keywords``): a mutable mapping of keyword to value, both ``str``.

Values are what the record holds: the text after the keyword, with blanks at both ends removed.
Bytes that are not UTF-8 read as Latin-1 text; set back unchanged they keep their bytes. New
text is stored as UTF-8, a ``bytes`` key or value as its bytes, ``int`` and ``float`` values as
``str()`` writes them; setting a value removes the blanks at its ends, as an edit script does. Setting a keyword that is
not one of SEG-2's standard keywords for the block sets it and issues a ``KeywordWarning``;
deleting a keyword that is not there changes nothing and issues a ``KeywordWarning`` with the
command line tool's message. A keyword must be one word (no blank, tab or line end).
)doc");
    cls.def("__getitem__", &Keywords::get, py::arg("key"), "The value of a keyword; KeyError when the block lacks it.")
        .def("__setitem__", &Keywords::set, py::arg("key"), py::arg("value"), "Sets a keyword (KeywordWarning when it is not standard).")
        .def("__delitem__", &Keywords::remove, py::arg("key"), "Deletes a keyword (KeywordWarning when it is not there).")
        .def("__contains__", &Keywords::has, py::arg("key"), "True when the block holds the keyword.")
        .def("__len__", [](const Keywords& k) { return stored_keywords(k.block()).size(); }, "The number of keywords.")
        .def("__iter__", [](const Keywords& k) { return py::iter(key_list(k)); }, "The keywords, in the block's order.")
        .def("keys", &key_list, "A list of the keywords, in the block's order.")
        .def("values", [](const Keywords& k) {
            py::list values;
            for (const auto& e : k.block().entries()) values.append(bytes_as_text(std::string(e.second)));
            return values;
        }, "A list of the values, in the block's order.")
        .def("items", [](const Keywords& k) {
            py::list items;
            for (const auto& e : k.block().entries())
                items.append(py::make_tuple(bytes_as_text(std::string(e.first)), bytes_as_text(std::string(e.second))));
            return items;
        }, "A list of (keyword, value) pairs, in the block's order.")
        .def("get", [](const Keywords& k, const py::handle& key, py::object fallback) -> py::object {
            if (!k.has(key)) return fallback;
            return k.get(key);
        }, py::arg("key"), py::arg("default") = py::none(), "The value of a keyword, or `default` when it is absent.")
        .def("pop", [](Keywords& k, const py::handle& key, const py::args& fallback) -> py::object {
            // Absence is decided first, so pop never reaches the notice that remove gives for a
            // missing keyword. Only the first extra argument serves as the default.
            if (!k.has(key)) {
                if (fallback.empty()) throw py::key_error(py::repr(key).cast<std::string>());
                return fallback[0];
            }
            // The value must be read before remove, which takes the entry out of the block.
            py::object value = k.get(key);
            k.remove(key);
            return value;
        }, py::arg("key"),
           "pop(key[, default]): deletes a keyword and returns its value; `default` (or KeyError) when it is absent.")
        .def("setdefault", [](Keywords& k, const py::handle& key, const py::object& value) -> py::object {
            // Returns what is stored, not the argument: setdefault("X", 5) on a block without X
            // gives the text "5".
            if (!k.has(key)) k.set(key, value);
            return k.get(key);
        }, py::arg("key"), py::arg("default") = "", "The value of a keyword, set first to `default` when absent.")
        .def("update", [](Keywords& k, py::object other, const py::kwargs& more) {
            // Follows dict.update: an object with keys() is read through items(), anything else as
            // a sequence of pairs. Pairs are set one by one, so when one is refused the pairs
            // before it stay set.
            if (!other.is_none()) {
                py::object pairs = py::hasattr(other, "keys") ? other.attr("items")() : other;
                for (const py::handle pair : pairs) {
                    const py::tuple kv = py::reinterpret_borrow<py::object>(pair).cast<py::tuple>();
                    k.set(kv[0], kv[1]);
                }
            }
            for (const auto& kv : more) k.set(kv.first, kv.second);
        }, py::arg("other") = py::none(), "Sets every keyword of a mapping (or of (keyword, value) pairs) and of the keyword arguments.")
        .def("clear", [](Keywords& k) {
            // The loop runs over a copy, since each removal changes the block. Passing bytes makes
            // key() return exactly the stored keyword, without a detour through text that might
            // match another entry.
            for (const std::string& key : stored_keywords(k.block())) k.remove(py::bytes(key));
        }, "Deletes every keyword.")
        .def("__eq__", [](const Keywords& k, const py::object& other) -> py::object {
            // NotImplemented lets Python try the other operand's comparison before it falls back
            // to identity.
            if (!py::isinstance(other, py::module_::import("collections.abc").attr("Mapping")))
                return py::reinterpret_borrow<py::object>(Py_NotImplemented);
            // Compares as dicts, so order does not matter but types do: after k["X"] = 5 the value
            // reads "5", and a mapping holding the number 5 is not equal.
            return py::bool_(as_dict(k).equal(py::dict(other)));
        }, py::arg("other"), "True when the other mapping holds the same keywords and values.")
        .def("__repr__", [](const Keywords& k) { return "Keywords(" + py::repr(as_dict(k)).cast<std::string>() + ")"; });
    // Makes isinstance(k, Mapping) true, which __eq__ needs to compare two Keywords. Registering
    // adds no methods, which is why the whole mapping interface is defined above.
    py::module_::import("collections.abc").attr("MutableMapping").attr("register")(cls);
}
