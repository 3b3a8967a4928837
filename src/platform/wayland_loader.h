#pragma once
// The few functions of libwayland-client the program calls itself, taken from the
// library only on a Wayland session: on X11 the program does not load it at all.
#include <wayland-client-core.h>

struct TWaylandClient {
    decltype(&wl_display_connect) DisplayConnect;
    decltype(&wl_display_disconnect) DisplayDisconnect;
    decltype(&wl_display_create_queue) DisplayCreateQueue;
    decltype(&wl_event_queue_destroy) EventQueueDestroy;
    decltype(&wl_proxy_create_wrapper) ProxyCreateWrapper;
    decltype(&wl_proxy_wrapper_destroy) ProxyWrapperDestroy;
    decltype(&wl_proxy_set_queue) ProxySetQueue;
    decltype(&wl_proxy_get_version) ProxyGetVersion;
    decltype(&wl_proxy_marshal_flags) ProxyMarshalFlags;
    decltype(&wl_proxy_add_listener) ProxyAddListener;
    decltype(&wl_proxy_destroy) ProxyDestroy;
    decltype(&wl_display_dispatch_queue_pending) DisplayDispatchQueuePending;
    decltype(&wl_display_prepare_read_queue) DisplayPrepareReadQueue;
    decltype(&wl_display_flush) DisplayFlush;
    decltype(&wl_display_get_fd) DisplayGetFd;
    decltype(&wl_display_cancel_read) DisplayCancelRead;
    decltype(&wl_display_read_events) DisplayReadEvents;
    // The protocol's description of wl_callback, the answer to a sync request.
    const wl_interface* CallbackInterface;
};

// The library the functions are taken from.
inline constexpr const char* kWaylandClientLibrary = "libwayland-client.so.0";

// The functions, loaded at the first call; null when the library cannot be loaded
// or lacks one of them (no Wayland session can then be used).
const TWaylandClient* WaylandClient();
