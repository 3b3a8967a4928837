/*
 * Looks up libwayland-client's entry points by name at run time and gathers them in one table.
 * WaylandClient runs Load once; Load opens the library and has Resolve store each symbol's address
 * in its field. Callers get either null or a table with every field set, so one null check is
 * enough.
 */
#include "wayland_loader.h"

#include <dlfcn.h>

namespace {
// F comes from the field, but dlsym checks only the name, so each name must be paired with its own
// field.
template <class F> bool Resolve(void* library, const char* name, F& function)
{
    function = reinterpret_cast<F>(dlsym(library, name));
    return function != nullptr;
}

const TWaylandClient* Load()
{
    // Qt's Wayland platform links the same library: loading it here shares that copy.
    void* handle = dlopen(kWaylandClientLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return nullptr;
    auto* w = new TWaylandClient{};
    const bool complete =
        Resolve(handle, "wl_display_connect", w->DisplayConnect) &&
        Resolve(handle, "wl_display_disconnect", w->DisplayDisconnect) &&
        Resolve(handle, "wl_display_create_queue", w->DisplayCreateQueue) &&
        Resolve(handle, "wl_event_queue_destroy", w->EventQueueDestroy) &&
        Resolve(handle, "wl_proxy_create_wrapper", w->ProxyCreateWrapper) &&
        Resolve(handle, "wl_proxy_wrapper_destroy", w->ProxyWrapperDestroy) &&
        Resolve(handle, "wl_proxy_set_queue", w->ProxySetQueue) &&
        Resolve(handle, "wl_proxy_get_version", w->ProxyGetVersion) &&
        Resolve(handle, "wl_proxy_marshal_flags", w->ProxyMarshalFlags) &&
        Resolve(handle, "wl_proxy_add_listener", w->ProxyAddListener) &&
        Resolve(handle, "wl_proxy_destroy", w->ProxyDestroy) &&
        Resolve(handle, "wl_display_dispatch_queue_pending", w->DisplayDispatchQueuePending) &&
        Resolve(handle, "wl_display_prepare_read_queue", w->DisplayPrepareReadQueue) &&
        Resolve(handle, "wl_display_flush", w->DisplayFlush) &&
        Resolve(handle, "wl_display_get_fd", w->DisplayGetFd) &&
        Resolve(handle, "wl_display_cancel_read", w->DisplayCancelRead) &&
        Resolve(handle, "wl_display_read_events", w->DisplayReadEvents) &&
        Resolve(handle, "wl_callback_interface", w->CallbackInterface);
    // One missing symbol discards the whole table. On success the handle stays open, because
    // closing it could unmap the code the pointers lead to.
    if (!complete) {
        delete w;
        dlclose(handle);
        return nullptr;
    }
    return w;
}
} // namespace

const TWaylandClient* WaylandClient()
{
    // The first result is kept, null included: a failed load is not tried again.
    static const TWaylandClient* const client = Load();
    return client;
}
