// The clip-name stem of a facility folder, as the automatic reads it: in
// DIR/config/object_settings.xml, the first element under the root whose id
// is "deckcue_stem", its first child whose id is "stemName", and that
// child's "value". Read so that the facility can say at load that a stem
// makes names no deck would record under (clip_name_rules.h).
//
// Threads: a pure function of the file, safe anywhere.
#ifndef PANELHOST_FACILITY_CLIP_NAME_STEM_H
#define PANELHOST_FACILITY_CLIP_NAME_STEM_H

#include <optional>
#include <string>

namespace panelhost {

// The stem as written; nullopt when the file, the setting or its value is
// missing, or the file cannot be read as XML (the automatic then uses its
// default, which a deck takes).
std::optional<std::string> readClipNameStem(const std::string& facilityDir);

}  // namespace panelhost

#endif
