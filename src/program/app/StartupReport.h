#pragma once

namespace tabulon {

// Set TABULON_STARTUP_REPORT=1 and the program, once its first window is up, prints on
// standard output what that window is and whether the files of the program folder were found
// (the application icon, the hand cursor), then quits. Notices shown on the way (a message box
// with OK only) are printed and answered: exit 0 when the login window showed,
// 4 when another window came first, 3 when none came up within ten seconds. Used to check an
// installed copy without a person at the screen.
void reportStartupOnceShown();

} // namespace tabulon
