// Qt's Wayland platform answers every configure itself: it acknowledges it and commits the
// window at the size its size limits allow. For a maximised configure that is a protocol error
// the compositor ends the client for, and Qt offers no way to decline one. So this file stands
// between libwayland-client and Qt's xdg-shell objects: the executable defines
// wl_proxy_add_listener, which the dynamic linker then binds for the Qt libraries before
// libwayland-client's own, and that definition puts a listener of ours, passing everything on,
// in front of Qt's listener on each xdg_toplevel and xdg_surface. The program has one window, of
// fixed size, so what these listeners keep is process-wide.
#include "ui/qt/wayland_window.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include <dlfcn.h>

// libwayland-client's ABI, stable since 1.0 (wayland-client-core.h, wayland-util.h).
extern "C" {
struct wl_proxy;
struct wl_array {
  std::size_t size;
  std::size_t alloc;
  void* data;
};
int wl_proxy_add_listener(wl_proxy* proxy, void (**implementation)(void), void* data);
}

namespace vantorel::ui {

namespace {

using Event = void (*)(void);
using ToplevelConfigure = void (*)(void* data, wl_proxy* toplevel, std::int32_t width,
                                   std::int32_t height, wl_array* states);
using SurfaceConfigure = void (*)(void* data, wl_proxy* surface, std::uint32_t serial);

// xdg-shell.xml: the opcodes of xdg_toplevel's requests, and its states.
enum : std::uint32_t {
  kSetMaxSize = 7,
  kSetMinSize = 8,
  kUnsetMaximized = 10,
  kUnsetFullscreen = 12
};
enum : std::uint32_t { kStateMaximized = 1, kStateFullscreen = 2 };

// How many events an xdg_toplevel of this version has: configure and close; configure_bounds
// since 4; wm_capabilities since 5. Zero for a version after 6, whose events this file does not
// know: such a toplevel keeps Qt's listener alone.
std::size_t ToplevelEvents(std::uint32_t version) {
  if (version < 4) return 2;
  if (version == 4) return 3;
  if (version <= 6) return 4;
  return 0;
}

struct WaylandClient {
  int (*addListener)(wl_proxy*, Event*, void*) = nullptr;
  const char* (*className)(wl_proxy*) = nullptr;
  std::uint32_t (*version)(wl_proxy*) = nullptr;
  void (*marshal)(wl_proxy*, std::uint32_t, ...) = nullptr;
};

// libwayland-client's own functions. It is loaded already: only a library that links it calls
// wl_proxy_add_listener. Should it be loaded under another name, the next definition after this
// executable's is its.
const WaylandClient& Client() {
  static const WaylandClient client = [] {
    WaylandClient found;
    void* library = dlopen("libwayland-client.so.0", RTLD_LAZY | RTLD_NOLOAD);
    if (library == nullptr) library = RTLD_NEXT;
    found.addListener =
        reinterpret_cast<decltype(found.addListener)>(dlsym(library, "wl_proxy_add_listener"));
    found.className =
        reinterpret_cast<decltype(found.className)>(dlsym(library, "wl_proxy_get_class"));
    found.version =
        reinterpret_cast<decltype(found.version)>(dlsym(library, "wl_proxy_get_version"));
    found.marshal = reinterpret_cast<decltype(found.marshal)>(dlsym(library, "wl_proxy_marshal"));
    if (found.className == nullptr || found.version == nullptr || found.marshal == nullptr) {
      found.addListener = nullptr;
    }
    return found;
  }();
  return client;
}

struct Hold {
  std::mutex mutex;
  QSize geometry;  // empty while nothing is held
  std::function<void()> configured;
  // Qt's listeners as first seen, and ours in front of them.
  Event* qtToplevel = nullptr;
  std::size_t toplevelEvents = 0;
  Event* qtSurface = nullptr;
  std::array<Event, 4> toplevel{};
  std::array<Event, 1> surface{};
  // Toplevels that have taken in a configure: a window must take in its first one to be shown.
  std::vector<wl_proxy*> configuredToplevels;
  // A toplevel's configure comes just before its surface's, which carries the serial.
  wl_proxy* pendingToplevel = nullptr;
  bool declined = false;
  bool declinedLast = false;
};

Hold& TheHold() {
  static auto* const hold = new Hold;
  return *hold;
}

bool HasState(const wl_array* states, std::uint32_t state) {
  const auto* begin = static_cast<const std::uint32_t*>(states->data);
  const auto* end = begin + states->size / sizeof(std::uint32_t);
  return std::find(begin, end, state) != end;
}

void OnToplevelConfigure(void* data, wl_proxy* toplevel, std::int32_t width, std::int32_t height,
                         wl_array* states) {
  Hold& hold = TheHold();
  Event forward = nullptr;
  const bool maximised = HasState(states, kStateMaximized);
  const bool fullScreen = HasState(states, kStateFullscreen);
  bool decline = false;
  {
    const std::lock_guard lock(hold.mutex);
    forward = hold.qtToplevel[0];
    // Declined once: should the compositor insist, its window gets its way rather than wait.
    // Never the first configure, without which the window is not shown at all.
    decline = !hold.geometry.isEmpty() && (maximised || fullScreen) && !hold.declinedLast &&
              std::find(hold.configuredToplevels.begin(), hold.configuredToplevels.end(),
                        toplevel) != hold.configuredToplevels.end();
    hold.declined = decline;
    hold.declinedLast = decline;
    hold.pendingToplevel = decline ? nullptr : toplevel;
  }
  if (decline) {
    // The compositor answers with a configure of the window as it was, which supersedes this
    // one: acknowledging a later serial drops the earlier ones (xdg_surface.ack_configure).
    if (maximised) Client().marshal(toplevel, kUnsetMaximized);
    if (fullScreen) Client().marshal(toplevel, kUnsetFullscreen);
    return;
  }
  reinterpret_cast<ToplevelConfigure>(forward)(data, toplevel, width, height, states);
}

void OnSurfaceConfigure(void* data, wl_proxy* surface, std::uint32_t serial) {
  Hold& hold = TheHold();
  Event forward = nullptr;
  wl_proxy* toplevel = nullptr;
  QSize geometry;
  std::function<void()> configured;
  {
    const std::lock_guard lock(hold.mutex);
    forward = hold.qtSurface[0];
    if (std::exchange(hold.declined, false)) return;  // left unacknowledged
    toplevel = std::exchange(hold.pendingToplevel, nullptr);
    if (toplevel != nullptr &&
        std::find(hold.configuredToplevels.begin(), hold.configuredToplevels.end(), toplevel) ==
            hold.configuredToplevels.end()) {
      hold.configuredToplevels.push_back(toplevel);
    }
    geometry = hold.geometry;
    configured = hold.configured;
  }
  reinterpret_cast<SurfaceConfigure>(forward)(data, surface, serial);
  if (toplevel == nullptr || geometry.isEmpty()) return;
  if (configured) configured();
  // After whatever Qt sent on the way, and before the frame that answers this configure.
  Client().marshal(toplevel, kSetMinSize, geometry.width(), geometry.height());
  Client().marshal(toplevel, kSetMaxSize, geometry.width(), geometry.height());
}

// The listener to register for `proxy`: ours in front of Qt's where it is one of Qt's xdg-shell
// objects, Qt's own otherwise.
Event* Listener(wl_proxy* proxy, Event* implementation) {
  const WaylandClient& client = Client();
  const std::string_view name = client.className(proxy);
  Hold& hold = TheHold();
  const std::lock_guard lock(hold.mutex);
  if (name == "xdg_toplevel") {
    const std::size_t events = ToplevelEvents(client.version(proxy));
    if (events == 0) return implementation;
    if (hold.qtToplevel == nullptr) {
      hold.qtToplevel = implementation;
      hold.toplevelEvents = events;
      hold.toplevel[0] = reinterpret_cast<Event>(&OnToplevelConfigure);
      std::copy(implementation + 1, implementation + events, hold.toplevel.begin() + 1);
    }
    if (implementation != hold.qtToplevel || events > hold.toplevelEvents) return implementation;
    // A new toplevel may have the address of one destroyed before it.
    std::erase(hold.configuredToplevels, proxy);
    return hold.toplevel.data();
  }
  if (name == "xdg_surface") {
    if (hold.qtSurface == nullptr) {
      hold.qtSurface = implementation;
      hold.surface[0] = reinterpret_cast<Event>(&OnSurfaceConfigure);
    }
    return implementation == hold.qtSurface ? hold.surface.data() : implementation;
  }
  return implementation;
}

}  // namespace

void HoldWaylandWindows(QSize geometry, std::function<void()> configured) {
  Hold& hold = TheHold();
  const std::lock_guard lock(hold.mutex);
  hold.geometry = geometry;
  hold.configured = std::move(configured);
}

}  // namespace vantorel::ui

int wl_proxy_add_listener(wl_proxy* proxy, void (**implementation)(void), void* data) {
  const vantorel::ui::WaylandClient& client = vantorel::ui::Client();
  if (client.addListener == nullptr) return -1;
  return client.addListener(proxy, vantorel::ui::Listener(proxy, implementation), data);
}
