// A clear, user-facing text about a facility folder that cannot be used.
#ifndef PANELHOST_FACILITY_FACILITY_ERROR_H
#define PANELHOST_FACILITY_FACILITY_ERROR_H

#include <stdexcept>

namespace panelhost {

class FacilityError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace panelhost

#endif
