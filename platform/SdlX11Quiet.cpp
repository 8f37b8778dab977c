#include "platform/SdlX11Quiet.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <poll.h>

namespace kp {

SdlX11Quiet::SdlX11Quiet(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    display_ = info.info.x11.display;
    fd_ = ConnectionNumber(info.info.x11.display);
}

bool SdlX11Quiet::Quiet() const {
    if (!display_ || fd_ < 0) return false;
    // Events read along with a reply (SDL waits for one after each picture)
    // sit in Xlib's queue, where the connection no longer shows them.
    if (XEventsQueued(static_cast<Display*>(display_), QueuedAlready) > 0) return false;
    pollfd connection{fd_, POLLIN, 0};
    return poll(&connection, 1, 0) == 0;
}

}  // namespace kp
