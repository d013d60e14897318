/*
 * Tells which of a notification server's accessible objects are bubbles and which child button
 * closes one. ShapeOfServer turns the program name into a shape, and that shape picks the branch
 * taken in IsBubble and CloseControlAmong. Both judge a Listing that has already been read, so
 * nothing here calls the server or keeps state.
 */
#include "platform/desktop/ServerShape.h"

#include <algorithm>

#include <atspi/atspi-constants.h>

namespace hmdesktop {

namespace {

// Folds ASCII letters only, whatever the locale: "CLOSE" becomes "close", while the bytes of other
// UTF-8 letters stay as they are and must match exactly.
std::string lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

bool named(const std::string& text, const std::vector<std::string>& names) {
  // A button without a name or description matches nothing, even if the list holds an empty entry.
  if (text.empty()) return false;
  const std::string l = lowered(text);
  return std::any_of(names.begin(), names.end(), [&](const std::string& name) { return lowered(name) == l; });
}

bool isWindow(uint32_t role) {
  return role == ATSPI_ROLE_WINDOW || role == ATSPI_ROLE_FRAME || role == ATSPI_ROLE_ALERT ||
         role == ATSPI_ROLE_DIALOG || role == ATSPI_ROLE_NOTIFICATION;
}

bool isButton(const FactsResult& child) {
  return child.status == CallStatus::ok && child.facts.role == ATSPI_ROLE_PUSH_BUTTON;
}

// Gives the first match. Failed reads are passed over but still counted, so with a failed read at
// 0 and a label at 1 the answer is 1, an index into facts.
std::optional<size_t> indexOfRole(const Listing& listing, uint32_t role) {
  for (size_t i = 0; i < listing.facts.size(); ++i)
    if (listing.facts[i].status == CallStatus::ok && listing.facts[i].facts.role == role) return i;
  return std::nullopt;
}

}  // namespace

ServerShape ShapeOfServer(std::string_view program) {
  // Plasma's applet, alone or inside the desktop shell.
  if (program == "plasmawindowed" || program == "plasmashell")
    return {BubbleForm::windowWithNotification, CloseForm::byNameBeforeNotification,
            "plasma_applet_org.kde.plasma.notifications", "Close"};
  if (program == "lxqt-notificationd") return {BubbleForm::fillerWithLabels, CloseForm::byNameBesideLabels, "", "x"};
  return {BubbleForm::topLevelWindow, CloseForm::byDescription, std::string(program), "Closes the notification."};
}

bool IsBubble(const ServerShape& shape, const Listing& listing, const std::vector<std::string>& closeNames) {
  switch (shape.bubble) {
    case BubbleForm::topLevelWindow:
      return listing.topLevel && isWindow(listing.object.role);
    case BubbleForm::windowWithNotification:
      // The applet's own window and its empty popups hold no notification.
      return listing.topLevel && isWindow(listing.object.role) &&
             indexOfRole(listing, ATSPI_ROLE_NOTIFICATION).has_value();
    case BubbleForm::fillerWithLabels:
      // Labels alone do not make a bubble here: the close button must be among the same children,
      // so a filler with only texts is refused.
      return (listing.object.role == ATSPI_ROLE_FILLER || listing.object.role == ATSPI_ROLE_PANEL) &&
             indexOfRole(listing, ATSPI_ROLE_LABEL).has_value() &&
             CloseControlAmong(shape, listing, closeNames).has_value();
  }
  return false;
}

std::optional<size_t> CloseControlAmong(const ServerShape& shape, const Listing& bubble,
                                        const std::vector<std::string>& closeNames) {
  switch (shape.close) {
    case CloseForm::byDescription:
      for (size_t i = 0; i < bubble.facts.size(); ++i)
        if (isButton(bubble.facts[i]) && DescribedAsClose(shape, bubble.facts[i].facts, closeNames)) return i;
      return std::nullopt;
    case CloseForm::byNameBeforeNotification: {
      // The header's buttons come first; the application's actions follow
      // the notification's text, whatever they are called.
      if (!bubble.topLevel || !isWindow(bubble.object.role)) return std::nullopt;
      const std::optional<size_t> text = indexOfRole(bubble, ATSPI_ROLE_NOTIFICATION);
      if (!text) return std::nullopt;
      // Stops at the notification: for the children button "Close", notification, button "Close"
      // the answer is 0, and without the first button there is none.
      for (size_t i = 0; i < *text; ++i)
        if (isButton(bubble.facts[i]) && named(bubble.facts[i].facts.name, closeNames)) return i;
      return std::nullopt;
    }
    case CloseForm::byNameBesideLabels: {
      // Beside the texts; the actions sit in a row of their own, without texts.
      if (!indexOfRole(bubble, ATSPI_ROLE_LABEL)) return std::nullopt;
      // Position does not count here, unlike in the branch above; the first button with a listed
      // name wins.
      for (size_t i = 0; i < bubble.facts.size(); ++i)
        if (isButton(bubble.facts[i]) && named(bubble.facts[i].facts.name, closeNames)) return i;
      return std::nullopt;
    }
  }
  return std::nullopt;
}

bool DescribedAsClose(const ServerShape& shape, const ObjectFacts& facts,
                      const std::vector<std::string>& closeNames) {
  // Under the two forms that go by name this is false, whatever the description says.
  return shape.close == CloseForm::byDescription && facts.role == ATSPI_ROLE_PUSH_BUTTON &&
         named(facts.description, closeNames);
}

}  // namespace hmdesktop
