// The page's forms, each turned into exactly one console command line, or
// refused with the reason. Nothing of a form goes into a line unchecked: a
// number or a choice only as one of the values allowed, a name only of the
// characters a name may have, a free text only of printable characters and
// in the console's quotes. The console checks the line again as it would a
// typed one; what it refuses comes back to the page from there.
//
// Threads: pure functions.
#ifndef PANELHOST_WEB_COMMAND_FORM_H
#define PANELHOST_WEB_COMMAND_FORM_H

#include <map>
#include <string>
#include <vector>

namespace panelhost::web {

// The fields of one submitted form, each given once.
using Form = std::map<std::string, std::string>;

struct FormLine {
    std::string line;   // the console line, "" when refused
    std::string error;  // why the form is refused, "" when not
    bool ok() const { return error.empty(); }
};

inline constexpr size_t kLongestName = 64;

// Whether `name` may be a composite or instance name: letters, digits,
// '_', '-' and '.', 1 to kLongestName of them.
bool isInstanceName(const std::string& name);

// The console's quoted text: in double quotes, with \, " and # escaped.
// Only for a text of printable ASCII (the callers check).
std::string consoleQuoted(const std::string& text);

// "studio N" from the field "status": 0, 1, 2 or 3.
FormLine studioLine(const Form& form);
// "fault NAME [DISK] [VALUE]" from the fields "fault", "disk" and "value",
// for a fault among `taken` (the automatic's recorder takes it).
FormLine faultLine(const Form& form, const std::vector<std::string>& taken);
// "instance NAME" from the field "name".
FormLine instanceLine(const Form& form);

}  // namespace panelhost::web

#endif
