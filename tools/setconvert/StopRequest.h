#pragma once

namespace orvane::setconvert {

// Ctrl-C (SIGINT, on Windows also Ctrl-Break) asks a run to stop after the
// file in hand, instead of ending the program in the middle of a call: the
// working folder is removed and the files done are reported. A second Ctrl-C
// ends the program at once. Installed by the program, not by the tests.
void installStopRequestHandler();

// Whether a stop was asked for.
bool stopRequested();

// Asks for a stop, as Ctrl-C does.
void requestStop();

// Forgets a stop asked for.
void clearStopRequest();

}  // namespace orvane::setconvert
