/*
 * Provides Carbon-style global hot keys on X11 by grabbing keys on the root window.
 * RegisterEventHotKey opens the connection on first use, grabs the key and keeps the registration
 * in one process-wide state. The connection's descriptor is a source on the main run loop, where
 * serveEvents matches key presses to registrations and dispatchPress offers them to the installed
 * handlers. The state is shared without a lock, so calls belong on the main thread. When the
 * server is lost, all registrations are retired and a later call connects afresh.
 */
#include "platform/HotKey.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include "platform/RunLoop.h"
#include "platform/MacKeyCodes.h"
#include "platform/x11/XKeyboard.h"

// Holds nothing: only its address matters, which callers must pass back as the target.
struct HMEventTarget {};

// One registration. Its address is the handle the caller holds, so it lives behind a unique_ptr
// and stays put when the vector grows.
struct HMHotKey {
  EventHotKeyID id;
  xcb_keycode_t keycode;
  uint16_t modifiers;  // X modifier bits, without the lock variants
};

namespace {

// The X error for a key combination that another client has already grabbed.
constexpr uint8_t kBadAccess = 10;
// The modifiers a press is matched on; the lock bits are grabbed as variants.
constexpr uint16_t kMatchedModifiers =
    XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;

// The type list is a copy, so the caller's array may go away; userData is only passed back and
// must outlive the handler's use.
struct Handler {
  EventHandlerUPP function;
  std::vector<EventTypeSpec> types;
  void* userData;
};

struct Connection {
  std::string display;  // the DISPLAY it was opened for
  xcb_connection_t* conn = nullptr;
  xcb_key_symbols_t* symbols = nullptr;
  xcb_window_t root = 0;
  uint16_t numLockMask = XCB_MOD_MASK_2;
  std::shared_ptr<HMRunLoopSource> source;

  ~Connection() {
    // The source leaves the run loop before the disconnect closes the descriptor it watches.
    if (source) CFRunLoopRemoveSource(CFRunLoopGetMain(), source.get(), kCFRunLoopDefaultMode);
    if (symbols) xcb_key_symbols_free(symbols);
    if (conn) xcb_disconnect(conn);
  }
};

struct State {
  HMEventTarget target;
  std::vector<Handler> handlers;
  std::vector<std::unique_ptr<HMHotKey>> hotKeys;
  // Registrations lost with their server; kept so a handle never names a new one.
  std::vector<std::unique_ptr<HMHotKey>> retired;
  std::unique_ptr<Connection> connection;
};

// Handles retired here are no longer found by UnregisterEventHotKey, which answers
// eventHotKeyInvalidErr for them.
void retireAll(State& s) {
  for (auto& hotKey : s.hotKeys) s.retired.push_back(std::move(hotKey));
  s.hotKeys.clear();
}

State& state() {
  static State* s = new State();  // lives as long as the process
  return *s;
}

// Finds the modifier bit that Num Lock is mapped to, with Mod2 as the answer when the key or the
// mapping is missing. The mapping has eight rows of keycodes and the row number is the bit number:
// Num Lock in row 4 gives 1 << 4, which is Mod2.
uint16_t numLockMaskOf(xcb_connection_t* conn, xcb_key_symbols_t* symbols) {
  uint16_t mask = XCB_MOD_MASK_2;
  xcb_keycode_t* numLock = xcb_key_symbols_get_keycode(symbols, XK_Num_Lock);
  if (!numLock) return mask;
  xcb_get_modifier_mapping_reply_t* reply =
      xcb_get_modifier_mapping_reply(conn, xcb_get_modifier_mapping(conn), nullptr);
  if (reply) {
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(reply);
    const int perModifier = reply->keycodes_per_modifier;
    for (int modifier = 0; modifier < 8; ++modifier) {
      for (int i = 0; i < perModifier; ++i) {
        xcb_keycode_t code = codes[modifier * perModifier + i];
        // Unused slots in a row hold 0 and are passed over; the keycode list ends with
        // XCB_NO_SYMBOL.
        for (xcb_keycode_t* n = numLock; code && *n != XCB_NO_SYMBOL; ++n) {
          if (*n == code) mask = static_cast<uint16_t>(1u << modifier);
        }
      }
    }
    free(reply);
  }
  free(numLock);
  return mask;
}

void serveEvents();

// One round trip: a server that went away shows only when the connection is used.
bool alive(xcb_connection_t* conn) {
  if (xcb_connection_has_error(conn)) return false;
  // The answer itself is not used; getting one proves that the server still responds.
  xcb_get_input_focus_reply_t* reply = xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr);
  if (!reply) return false;
  free(reply);
  return true;
}

// The connection, opened on first use; null without a usable display.
Connection* connection() {
  State& s = state();
  const char* env = std::getenv("DISPLAY");
  const std::string display = env ? env : "";
  if (s.connection && (s.connection->display != display || !alive(s.connection->conn))) {
    // A lost or replaced server: its grabs went with it.
    retireAll(s);
    s.connection.reset();
  }
  if (s.connection) {
    // The round trip may have queued events that the descriptor no longer shows.
    HMRunLoopPerform(CFRunLoopGetMain(), serveEvents);
    return s.connection.get();
  }
  if (display.empty()) return nullptr;
  int screenNumber = 0;
  auto c = std::make_unique<Connection>();
  c->display = display;
  c->conn = xcb_connect(nullptr, &screenNumber);
  // On this and the later early returns the destructor releases whatever was already opened, and
  // the state stays without a connection, so the next call tries again.
  if (!c->conn || xcb_connection_has_error(c->conn)) return nullptr;
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c->conn));
  // Walks to the screen named by the display string, such as 1 in ":0.1", since grabs are made on
  // that screen's root.
  for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
  if (!it.rem) return nullptr;
  c->root = it.data->root;
  c->symbols = xcb_key_symbols_alloc(c->conn);
  if (!c->symbols) return nullptr;
  c->numLockMask = numLockMaskOf(c->conn, c->symbols);
  c->source = HMRunLoopSourceCreate(xcb_get_file_descriptor(c->conn), serveEvents);
  CFRunLoopAddSource(CFRunLoopGetMain(), c->source.get(), kCFRunLoopDefaultMode);
  s.connection = std::move(c);
  return s.connection.get();
}

// X compares a grab's modifiers exactly, so a key grabbed with Control alone would be missed while
// Caps Lock or Num Lock is on. Control (4) with Num Lock on Mod2 (16) yields 4, 6, 20 and 22.
std::vector<uint16_t> lockVariants(const Connection& c, uint16_t modifiers) {
  return {modifiers, static_cast<uint16_t>(modifiers | XCB_MOD_MASK_LOCK),
          static_cast<uint16_t>(modifiers | c.numLockMask),
          static_cast<uint16_t>(modifiers | XCB_MOD_MASK_LOCK | c.numLockMask)};
}

// Relies on numLockMask still being the one the key was grabbed with. The flush sends the requests
// now instead of leaving them in the output buffer.
void ungrab(Connection& c, const HMHotKey& hotKey) {
  for (uint16_t mods : lockVariants(c, hotKey.modifiers)) {
    xcb_ungrab_key(c.conn, hotKey.keycode, c.root, mods);
  }
  xcb_flush(c.conn);
}

// Command becomes Mod4 (usually Super) and Option Mod1 (usually Alt); other Carbon bits are
// dropped.
uint16_t xModifiers(uint32_t carbon) {
  uint16_t mods = 0;
  if (carbon & controlKey) mods |= XCB_MOD_MASK_CONTROL;
  if (carbon & optionKey) mods |= XCB_MOD_MASK_1;
  if (carbon & shiftKey) mods |= XCB_MOD_MASK_SHIFT;
  if (carbon & cmdKey) mods |= XCB_MOD_MASK_4;
  return mods;
}

// Offers the press to the handlers in the order they were installed and stops at the first that
// returns anything but eventNotHandledErr.
void dispatchPress(const HMHotKey& hotKey) {
  HMEvent event;
  event.eventClass = kEventClassKeyboard;
  event.eventKind = kEventHotKeyPressed;
  event.hasHotKeyID = true;
  event.hotKeyID = hotKey.id;
  // A copy: a handler may install another one.
  std::vector<Handler> handlers = state().handlers;
  for (const Handler& handler : handlers) {
    bool wants = false;
    for (const EventTypeSpec& type : handler.types) {
      wants = wants || (type.eventClass == event.eventClass && type.eventKind == event.eventKind);
    }
    if (wants && handler.function(nullptr, &event, handler.userData) != eventNotHandledErr) return;
  }
}

// A new layout or modifier map (setxkbmap, another keyboard): the grabs
// stay on their keys, but the Num Lock bit they were grabbed with may have
// moved, so every registration is grabbed again with the new variants.
void reloadKeyboardMap(Connection& c, xcb_mapping_notify_event_t* event) {
  xcb_refresh_keyboard_mapping(c.symbols, event);
  const uint16_t numLockMask = numLockMaskOf(c.conn, c.symbols);
  // With the Num Lock bit unchanged the grabs still fit, and refreshing the symbols was enough.
  if (numLockMask == c.numLockMask) return;
  // Must come before the new mask is stored, because ungrab works out the variants from the
  // connection's current mask.
  for (const auto& hotKey : state().hotKeys) ungrab(c, *hotKey);
  c.numLockMask = numLockMask;
  for (const auto& hotKey : state().hotKeys) {
    for (uint16_t mods : lockVariants(c, hotKey->modifiers)) {
      xcb_grab_key(c.conn, 1, c.root, mods, hotKey->keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    }
  }
  xcb_flush(c.conn);
}

void serveEvents() {
  State& s = state();
  // A call posted to the run loop can arrive after the connection was dropped.
  if (!s.connection) return;
  xcb_connection_t* conn = s.connection->conn;
  while (xcb_generic_event_t* event = xcb_poll_for_event(conn)) {
    // The top bit only marks events sent by another client, so it is masked off before comparing.
    if ((event->response_type & 0x7F) == XCB_MAPPING_NOTIFY) {
      reloadKeyboardMap(*s.connection, reinterpret_cast<xcb_mapping_notify_event_t*>(event));
    } else if ((event->response_type & 0x7F) == XCB_KEY_PRESS) {
      auto* press = reinterpret_cast<xcb_key_press_event_t*>(event);
      // Drops the lock bits: Control with Num Lock arrives as 20 and becomes 4, the form in which
      // registrations are stored.
      const uint16_t mods = press->state & kMatchedModifiers;
      for (const auto& hotKey : s.hotKeys) {
        if (hotKey->keycode == press->detail && hotKey->modifiers == mods) {
          const HMHotKey pressed = *hotKey;  // a handler may unregister it
          // The break after this call matters too: the handler may have changed the list being
          // walked.
          dispatchPress(pressed);
          break;
        }
      }
    }
    free(event);
  }
  // The poll returns null both for an empty queue and for a broken connection; this tells them
  // apart.
  if (xcb_connection_has_error(conn)) {
    // The server went away: the registrations are gone with it.
    retireAll(s);
    s.connection.reset();
  }
}

}  // namespace

EventTargetRef GetApplicationEventTarget() { return &state().target; }

OSStatus InstallEventHandler(EventTargetRef target, EventHandlerUPP handler, uint32_t numTypes,
                             const EventTypeSpec* types, void* userData, EventHandlerRef* outRef) {
  // A null type list is accepted when the count is 0; such a handler is stored but matches no
  // event.
  if (target != &state().target || !handler || (numTypes > 0 && !types)) return eventInternalErr;
  state().handlers.push_back(Handler{handler, std::vector<EventTypeSpec>(types, types + numTypes), userData});
  if (outRef) *outRef = nullptr;  // removing a handler is not offered
  return noErr;
}

OSStatus RegisterEventHotKey(uint32_t keyCode, uint32_t modifiers, EventHotKeyID hotKeyID,
                             EventTargetRef target, uint32_t options, EventHotKeyRef* outRef) {
  // Cleared first, so the caller holds null after any failure.
  if (outRef) *outRef = nullptr;
  // The code is narrowed to 16 bits below, where 0x10000 would otherwise turn into key 0.
  if (target != &state().target || options != 0 || !outRef || keyCode > 0xFFFF) {
    return eventHotKeyInvalidErr;
  }
  Connection* c = connection();
  if (!c) return eventInternalErr;
  // The key in the code's place, whatever the layout prints on it.
  std::optional<uint8_t> place = HMXKeycodeForMacKeyCode(static_cast<uint16_t>(keyCode));
  const xcb_setup_t* setup = xcb_get_setup(c->conn);
  // The server rejects keycodes outside the range it announced at setup, so they are refused
  // before any grab.
  if (!place || *place < setup->min_keycode || *place > setup->max_keycode) return eventHotKeyInvalidErr;
  const xcb_keycode_t keycode = *place;

  auto hotKey = std::make_unique<HMHotKey>(HMHotKey{hotKeyID, keycode, xModifiers(modifiers)});
  // X lets a client repeat its own grab without an error, so a duplicate within the process has to
  // be found here.
  for (const auto& held : state().hotKeys) {
    if (held->keycode == hotKey->keycode && held->modifiers == hotKey->modifiers) {
      return eventHotKeyExistsErr;  // this process holds it already
    }
  }
  // All four grabs are sent before the first result is awaited, which avoids a wait after each
  // one.
  std::vector<xcb_void_cookie_t> cookies;
  for (uint16_t mods : lockVariants(*c, hotKey->modifiers)) {
    cookies.push_back(
        xcb_grab_key_checked(c->conn, 1, c->root, mods, keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
  }
  OSStatus status = noErr;
  for (xcb_void_cookie_t cookie : cookies) {
    if (xcb_generic_error_t* error = xcb_request_check(c->conn, cookie)) {
      // The first error sets the status, but the loop goes on so that every error object is freed.
      if (status == noErr) status = error->error_code == kBadAccess ? eventHotKeyExistsErr : eventInternalErr;
      free(error);
    }
  }
  if (xcb_connection_has_error(c->conn)) return eventInternalErr;  // the server went away
  // Checking the requests may have read events the descriptor no longer shows.
  HMRunLoopPerform(CFRunLoopGetMain(), serveEvents);
  if (status != noErr) {
    // An ungrab affects only this client's grabs, so one held by another program stays.
    ungrab(*c, *hotKey);  // drops the variants that did succeed
    return status;
  }
  *outRef = hotKey.get();
  state().hotKeys.push_back(std::move(hotKey));
  return noErr;
}

OSStatus UnregisterEventHotKey(EventHotKeyRef hotKey) {
  State& s = state();
  // The handle is compared by address and not read until it is found in the list.
  for (auto it = s.hotKeys.begin(); it != s.hotKeys.end(); ++it) {
    if (it->get() != hotKey) continue;
    if (Connection* c = connection()) ungrab(*c, *hotKey);
    s.hotKeys.erase(it);
    return noErr;
  }
  return eventHotKeyInvalidErr;
}

OSStatus GetEventParameter(EventRef event, EventParamName name, EventParamType desiredType,
                           EventParamType* outActualType, uint64_t bufferSize, uint64_t* outActualSize,
                           void* outData) {
  // The hot key ID is the one parameter an event offers, and name and type must both ask for it.
  if (!event || name != kEventParamDirectObject || desiredType != typeEventHotKeyID || !event->hasHotKeyID) {
    return eventParameterNotFoundErr;
  }
  // A larger buffer is fine; the size reported back is that of the ID.
  if (bufferSize < sizeof(EventHotKeyID) || !outData) return eventInternalErr;
  std::memcpy(outData, &event->hotKeyID, sizeof(EventHotKeyID));
  if (outActualType) *outActualType = typeEventHotKeyID;
  if (outActualSize) *outActualSize = sizeof(EventHotKeyID);
  return noErr;
}

std::optional<uint32_t> HMUnshiftedKeysymForXKeycode(uint8_t xKeycode) {
  Connection* c = connection();
  if (!c) return std::nullopt;
  // Column 0 is the key without Shift. The symbols follow layout changes because reloadKeyboardMap
  // refreshes them.
  xcb_keysym_t keysym = xcb_key_symbols_get_keysym(c->symbols, xKeycode, 0);
  if (keysym == XCB_NO_SYMBOL) return std::nullopt;
  return keysym;
}
