#pragma once

namespace trovik::test {

// Keeps one connection to the X server of $DISPLAY open for the rest of the test process.
// An X server resets when its last client leaves and refuses connections while it does; with
// this connection held, the windows a test opens and closes never leave it without clients.
// False when there is no display to use.
bool hold_x_display();

}  // namespace trovik::test
