// Stand-in for the maker's string library: text, list of texts, list iterator.
// Built as a shared library of its own, as the maker ships it.
//
// Choices where the library's behaviour is ours to fix:
//   - toInt(): skips leading blanks (space, tab), reads an optional "+" or
//     "-" and then decimal digits, and stops at the first other character;
//     0 when there are no digits. Values beyond the 32-bit range clamp to
//     INT32_MIN / INT32_MAX.
//   - split(delimiter, before, after): splits at the first delimiter; later
//     delimiters stay in `after`. Without the delimiter, `before` is the whole
//     text and `after` is empty. Returns the delimiter's position, or -1.
//   - velk_stringlist(text, delimiter): an empty text makes an empty list; any
//     other text makes one entry per piece, empty pieces included ("a,,b" has
//     three entries, "a," two).
//   - Negative numbers are written with a leading "-" before any fill:
//     velk_string(-5, '0', 3, 10) is "-05" (the width counts the sign).
//     Bases 2 to 36 use lower-case letters above 9; any other base is 10.
//   - find(text, start, caseSensitive): the flag true compares exactly, false
//     without regard to ASCII case. Returns -1 when absent, also for a start
//     beyond the end; an empty text is found at `start`.
//   - lower(): ASCII letters only; other bytes are kept.
//   - arg(): replaces the lowest-numbered placeholder "%1" to "%99" still in the
//     text, every occurrence of it, and nothing else; the replacement is not
//     scanned again.
//   - left(n) with n beyond the length is the whole text.
// Texts are byte strings; embedded zero bytes are not supported.
#ifndef VELK_STRING_H
#define VELK_STRING_H

#include <cstddef>
#include <iosfwd>
#include <string>
#include <vector>

// Linked in statically (VELK_STRING_STATIC, set by its build), the library
// exports nothing, so that a DLL linking it exports only its own names. As
// a DLL of its own, it exports its classes when built (velk_string_EXPORTS,
// CMake's mark of a shared library's own sources) and its users import them.
#if defined(VELK_STRING_STATIC)
#define VELK_STRING_API
#elif defined(_WIN32) && defined(velk_string_EXPORTS)
#define VELK_STRING_API __declspec(dllexport)
#elif defined(_WIN32)
#define VELK_STRING_API __declspec(dllimport)
#else
#define VELK_STRING_API __attribute__((visibility("default")))
#endif

class VELK_STRING_API velk_string {
public:
    velk_string();
    velk_string(const char* text);  // null reads as empty
    velk_string(const velk_string& other);
    velk_string(velk_string&& other) noexcept;
    velk_string(const std::string& text);
    // Takes the text's buffer over instead of copying it.
    velk_string(std::string&& text) noexcept;
    // The integer in the given base, padded on the left with `fill` to `width`
    // characters; fill '\0' or width 0 means no padding.
    explicit velk_string(int value, char fill = '\0', int width = 0, int base = 10);
    ~velk_string();

    velk_string& operator=(const velk_string& other);
    velk_string& operator=(velk_string&& other) noexcept;
    velk_string& operator=(const char* text);

    velk_string& operator+=(const velk_string& other);
    velk_string& operator+=(const char* text);  // null appends nothing

    bool operator==(const velk_string& other) const;
    bool operator==(const char* text) const;
    bool operator!=(const velk_string& other) const;
    bool operator!=(const char* text) const;

    unsigned length() const;
    // The zero-terminated text; valid until the string is next changed.
    const char* c_str() const;
    explicit operator const char*() const { return c_str(); }
    std::string toStdString() const;

    int toInt() const;
    int find(const velk_string& text, int start, bool caseSensitive) const;
    velk_string left(unsigned n) const;
    velk_string lower() const;
    // Replaces every occurrence of one character by another, in place.
    void replace(char from, char to);
    int split(char delimiter, velk_string& before, velk_string& after) const;

    velk_string arg(const velk_string& text) const;
    velk_string arg(int value, char fill = '\0', int width = 0, int base = 10) const;

private:
    std::string text_;
};

// Joins. Each makes its result in one allocation at the most; a temporary
// on the left (as in a + b + c) is extended in place and handed on, so a
// chain of joins grows one string instead of copying it at every step. An
// operand that is not a temporary is never changed. A null text joins as "".
VELK_STRING_API velk_string operator+(const velk_string& a, const velk_string& b);
VELK_STRING_API velk_string operator+(const velk_string& a, const char* b);
VELK_STRING_API velk_string operator+(const char* a, const velk_string& b);
VELK_STRING_API velk_string operator+(velk_string&& a, const velk_string& b);
VELK_STRING_API velk_string operator+(velk_string&& a, const char* b);
// Writes the characters as they are, without a copy.
VELK_STRING_API std::ostream& operator<<(std::ostream& out, const velk_string& text);

class velk_stringlist;

class VELK_STRING_API velk_stringlistIterator {
public:
    bool operator!=(const velk_stringlistIterator& other) const;
    const velk_string& operator*() const;
    velk_stringlistIterator& operator++();

private:
    friend class velk_stringlist;
    velk_stringlistIterator(const velk_stringlist* list, std::size_t position);
    const velk_stringlist* list_;
    std::size_t position_;
};

class VELK_STRING_API velk_stringlist {
public:
    velk_stringlist();
    velk_stringlist(const velk_stringlist& other);
    velk_stringlist(const velk_string& text, char delimiter);
    ~velk_stringlist();
    velk_stringlist& operator=(const velk_stringlist& other);

    // Appends an entry.
    velk_stringlist& operator<<(const velk_string& entry);
    // The entries joined with the delimiter between them.
    velk_string toString(char delimiter) const;

    std::size_t count() const;
    velk_stringlistIterator begin() const;
    velk_stringlistIterator end() const;

private:
    friend class velk_stringlistIterator;
    std::vector<velk_string> entries_;
};

#endif
