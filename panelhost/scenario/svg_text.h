// Texts for an SVG document. Everything that goes into the picture comes
// from the plug-in, the facility or a scenario file, and may hold any
// bytes: "<" and "&", quotes, control characters, broken UTF-8. These make
// such a text safe as element content and as an attribute value, and cut
// it to a length.
//
// Pure functions, no state.
#ifndef PANELHOST_SCENARIO_SVG_TEXT_H
#define PANELHOST_SCENARIO_SVG_TEXT_H

#include <cstddef>
#include <string>

namespace panelhost::scenario {

// `text` written for XML 1.0, in an element or in a double- or
// single-quoted attribute: & < > " ' as entities, tab, line end and
// carriage return as character references (so an attribute keeps them), and
// whatever XML cannot carry (other control characters, bytes that are not
// UTF-8, surrogates, U+FFFE and U+FFFF) as U+FFFD.
std::string xmlEscaped(const std::string& text);

// The number of characters (UTF-8 code points; a stray byte counts as one).
std::size_t characterCount(const std::string& text);

// `text` cut to at most `most` characters, the last of them "…" when it was
// cut; "" when `most` is 0. Cuts between characters, never inside one.
std::string cutToCharacters(const std::string& text, std::size_t most);

}  // namespace panelhost::scenario

#endif
