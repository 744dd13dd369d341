/*
 * Splits a text at a delimiter into a vector of entries, joins entries back into one text, and
 * walks them through an iterator made of a list pointer and an index. The list owns its entries;
 * an iterator only points at its list and must not outlive it.
 */
#include "velk_string.h"

#include <utility>

velk_stringlistIterator::velk_stringlistIterator(const velk_stringlist* list, std::size_t position)
    : list_(list), position_(position) {}

bool velk_stringlistIterator::operator!=(const velk_stringlistIterator& other) const {
    return list_ != other.list_ || position_ != other.position_;
}

// The index is not checked, so the end position must not be dereferenced. Appending may reallocate
// the vector and invalidate this reference.
const velk_string& velk_stringlistIterator::operator*() const { return list_->entries_[position_]; }

velk_stringlistIterator& velk_stringlistIterator::operator++() {
    ++position_;
    return *this;
}

velk_stringlist::velk_stringlist() = default;
velk_stringlist::velk_stringlist(const velk_stringlist& other) = default;

velk_stringlist::velk_stringlist(const velk_string& text, char delimiter) {
    const std::string whole = text.toStdString();
    if (whole.empty()) return;
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = whole.find(delimiter, from);
        if (at == std::string::npos) {
            // In "a," the search resumes at 2, the text's length, where substr still succeeds and
            // gives the empty last piece.
            entries_.emplace_back(whole.substr(from));
            return;
        }
        entries_.emplace_back(whole.substr(from, at - from));
        from = at + 1;
    }
}

velk_stringlist::~velk_stringlist() = default;
velk_stringlist& velk_stringlist::operator=(const velk_stringlist& other) = default;

velk_stringlist& velk_stringlist::operator<<(const velk_string& entry) {
    entries_.push_back(entry);
    return *this;
}

velk_string velk_stringlist::toString(char delimiter) const {
    std::string out;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        // An empty list and a list of one empty entry both join to "".
        if (i != 0) out += delimiter;
        out.append(entries_[i].c_str(), entries_[i].length());
    }
    return velk_string(std::move(out));
}

std::size_t velk_stringlist::count() const { return entries_.size(); }
velk_stringlistIterator velk_stringlist::begin() const { return velk_stringlistIterator(this, 0); }
velk_stringlistIterator velk_stringlist::end() const { return velk_stringlistIterator(this, entries_.size()); }
