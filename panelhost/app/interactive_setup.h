// panelhost run's start: the checks of its command line against the
// facility, the facility folder the host works in (a scratch copy of the
// example facility, or of one's own with --copy; else the folder itself, as
// a real host would use it), the session over it on the run loop's clock
// with real decks where the facility or --hyperdeck names them, and the
// lines that tell the user what runs where.
//
// Threads and ownership: the run loop's thread; the io_context and the
// clock are the caller's and must outlive the setup.
#ifndef PANELHOST_APP_INTERACTIVE_SETUP_H
#define PANELHOST_APP_INTERACTIVE_SETUP_H

#include <asio/io_context.hpp>

#include <memory>

#include "panelhost/app/modes.h"
#include "panelhost/app/run_loop.h"
#include "panelhost/session/run_setup.h"

namespace panelhost::app {

// The setup, its facility built anew on `io` and not yet started; null when
// the run cannot start, with the reason on `context.err`.
std::unique_ptr<session::RunSetup> setUpInteractiveRun(const CommandLine& line, const ProgramContext& context,
                                                       asio::io_context& io, LoopClock& clock);

}  // namespace panelhost::app

#endif
