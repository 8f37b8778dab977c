#pragma once
// Whether the X server has sent anything since the window system was last
// asked for news. Asking SDL costs several system calls and locks, most
// ticks find nothing, and the game asks before every tick; on X11 a glance
// at Xlib's queue and at the connection tells the same for one call.
struct SDL_Window;

namespace kp {

class SdlX11Quiet {
public:
    // Watches the connection of `window` when it is an X11 window; on any
    // other window system Quiet() is always false.
    explicit SdlX11Quiet(SDL_Window* window);

    // True only when nothing is queued in Xlib and nothing waits unread
    // on the connection.
    bool Quiet() const;

private:
    void* display_ = nullptr;
    int fd_ = -1;
};

}  // namespace kp
