// How a notification server draws a bubble and its own close control, so
// that only the server's close control is pressed, never a button the
// sending application asked for (its actions, whatever they are named).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/desktop/AtspiTree.h"

namespace hmdesktop {

enum class BubbleForm {
  topLevelWindow,          // every top-level window is one bubble (MATE, notification-daemon)
  windowWithNotification,  // a top-level window holding a notification object (Plasma)
  fillerWithLabels,        // a filler holding the texts and the close button (LXQt)
};

enum class CloseForm {
  byDescription,             // the button the server describes with its close sentence
  byNameBeforeNotification,  // a button so named among the header's, before the notification object
  byNameBesideLabels,        // a button so named beside the bubble's texts, not in the actions' row
};

struct ServerShape {
  BubbleForm bubble = BubbleForm::topLevelWindow;
  CloseForm close = CloseForm::byDescription;
  std::string domain;     // the server's message catalog
  std::string closeText;  // the close control's name or description in that catalog
};

// The shape of the server with this program name (unknown servers draw as
// GTK's MATE and notification-daemon do).
ServerShape ShapeOfServer(std::string_view program);

// An object of the server and its children, each read (failed reads are
// simply not there).
struct Listing {
  ObjectFacts object;
  bool topLevel = false;  // a child of the application
  std::vector<ObjectRef> children;
  std::vector<FactsResult> facts;
};

// Whether the object is one notification's bubble.
bool IsBubble(const ServerShape& shape, const Listing& listing, const std::vector<std::string>& closeNames);

// The index among the bubble's children of the server's close control, or
// none (not a bubble, or its close control is not among its children).
std::optional<size_t> CloseControlAmong(const ServerShape& shape, const Listing& bubble,
                                        const std::vector<std::string>& closeNames);

// A button that is the server's close control on its own showing: its
// description is the server's close sentence.
bool DescribedAsClose(const ServerShape& shape, const ObjectFacts& facts,
                      const std::vector<std::string>& closeNames);

}  // namespace hmdesktop
