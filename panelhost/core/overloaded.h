// One callable made of several lambdas, for std::visit over a variant:
//   std::visit(Overloaded{[](const A&) {...}, [](const B&) {...}}, v);
// Give one lambda per alternative and no generic one, so that an alternative
// added to the variant and not handled fails to compile.
//
// Standalone (the standard library only), like host_command.h.
#ifndef PANELHOST_CORE_OVERLOADED_H
#define PANELHOST_CORE_OVERLOADED_H

namespace panelhost {

template <typename... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <typename... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace panelhost

#endif
