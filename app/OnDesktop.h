// Which system the application works against, for the words and looks that
// differ on a Linux desktop.
#pragma once

// Whether this process works against a desktop session rather than the
// simulated system.
bool HMOnDesktop();
