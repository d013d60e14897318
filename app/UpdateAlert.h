// The update check's alert.
#pragma once

#include <QString>

#include <memory>
#include <string>

class QMessageBox;

#include "app/UpdateFeed.h"

// Shows the verdict modally: its title as the message text, its message as
// the informative text, and "Download" then "Later" when it offers the
// download ("Download" the default button, "Later" the answer to Escape),
// else "OK". Web addresses in the message are links, and a verdict that
// offers the download ends with the download address as a link. The alert
// is brought to the front once it is on screen. 1 when the first button was
// chosen, 2 for the second.
int HMRunUpdateAlert(const TRNUpdateVerdict& verdict, const std::string& downloadURL = {});

// The alert itself, not yet shown: its texts and buttons as above.
std::unique_ptr<QMessageBox> HMMakeUpdateAlert(const TRNUpdateVerdict& verdict,
                                               const std::string& downloadURL);

// The informative text as the alert shows it: the message with its https
// addresses as links, then the download address as a link when it offers
// the download. Rich text.
QString HMUpdateAlertInformativeText(const TRNUpdateVerdict& verdict, const std::string& downloadURL);
