// The update check's alert.
#pragma once

#include "app/UpdateFeed.h"

// Shows the verdict modally: its title as the message text, its message as
// the informative text, and "Download" then "Later" when it offers the
// download ("Download" the default button, "Later" the answer to Escape),
// else "OK". The alert is brought to the front once it is on screen. 1 when
// the first button was chosen, 2 for the second.
int HMRunUpdateAlert(const TRNUpdateVerdict& verdict);
