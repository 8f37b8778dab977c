#include "platform/SdlPlatform.h"

#include <SDL.h>
#include <spawn.h>
#include <sys/random.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "platform/CurlHttp.h"
#include "platform/RecordingAudio.h"
#include "platform/SdlKeys.h"
#include "platform/SdlInput.h"
#include "platform/SdlWindowIcon.h"

extern char** environ;

namespace kp {

namespace {

// A machine without a GPU has no render node; asking SDL for an accelerated
// renderer there only loads a software GL (tens of megabytes) to no use.
// KP_RENDERER=software or =accelerated overrides the guess.
bool WorthTryingGpu() {
    if (const char* forced = std::getenv("KP_RENDERER")) {
        if (std::strcmp(forced, "software") == 0) return false;
        if (std::strcmp(forced, "accelerated") == 0) return true;
    }
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ec))
        if (entry.path().filename().string().starts_with("renderD")) return true;
    return false;
}

// Software OpenGL (llvmpipe and friends) costs far more than SDL's own
// software renderer for presenting a finished frame.
bool RendererIsSoftwareGl(SDL_Renderer* renderer) {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) != 0) return false;
    if (info.flags & SDL_RENDERER_SOFTWARE) return false;
    if (std::strncmp(info.name, "opengl", 6) != 0) return false;
    using GetString = const unsigned char* (*)(unsigned int);
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    if (!getString) return false;
    const unsigned char* name = getString(0x1F01 /* GL_RENDERER */);
    if (!name) return false;
    const std::string renderer_name(reinterpret_cast<const char*>(name));
    return renderer_name.find("llvmpipe") != std::string::npos || renderer_name.find("softpipe") != std::string::npos ||
           renderer_name.find("Software") != std::string::npos;
}

// SDL's last error, or what to say when it left none.
std::string Reason(const std::string& otherwise) {
    const char* error = SDL_GetError();
    return error && *error ? std::string(error) : otherwise;
}

}  // namespace

SdlPlatform::SdlPlatform(std::unique_ptr<Audio> audio) : audio_(std::move(audio)) {
    // For bench/: when the picture after each key was shown, on standard error.
    latencyLog_ = std::getenv("KP_KEY_LATENCY") != nullptr;
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    {
        // The game reads keys, never composed text: X's compose table, which
        // its input method parses at start-up (tens of milliseconds before
        // the window can show), is left empty. The user's setting comes back
        // at once, for the programs the game starts.
        const char* previous = std::getenv("XCOMPOSEFILE");
        const std::string saved = previous ? previous : "";
        setenv("XCOMPOSEFILE", "/dev/null", 1);
        const int status = SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER);
        if (previous)
            setenv("XCOMPOSEFILE", saved.c_str(), 1);
        else
            unsetenv("XCOMPOSEFILE");
        if (status != 0) throw std::runtime_error(std::string("cannot start the display: ") + SDL_GetError());
    }
    if (!audio_) audio_ = std::make_unique<RecordingAudio>();
    surface_.SetTextRenderer(&text_);
    cursors_ = {SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW), SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_HAND),
                SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_IBEAM)};
}

SdlPlatform::~SdlPlatform() {
    surface_.Detach();  // the window's memory goes with the window
    audio_.reset();
    for (void* c : cursors_) SDL_FreeCursor(static_cast<SDL_Cursor*>(c));
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    controllers_.CloseAll();
    SDL_Quit();
}

void SdlPlatform::StartControllers() {
    // Controllers already plugged in announce themselves as added, like
    // those plugged in later.
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
        std::fprintf(stderr, "kelpmoor-raid: no game controllers (%s)\n", SDL_GetError());
}

uint64_t SdlPlatform::NowMs() { return SDL_GetTicks64(); }
uint64_t SdlPlatform::ClockSeed() {
    uint64_t v = 0;
    // The system's random source; should it fail, the clock still differs from game to game.
    if (getrandom(&v, sizeof v, 0) != static_cast<ssize_t>(sizeof v)) v = SDL_GetPerformanceCounter() * 0x9E3779B97F4A7C15ull;
    return v;
}
void SdlPlatform::SleepMs(int ms) {
    if (ms > 0) SDL_Delay(static_cast<Uint32>(ms));
    pumped_ = false;
}

void SdlPlatform::PumpOnce() {
    if (pumped_) return;
    pumped_ = true;
    const uint64_t now = NowMs();
    if (x11Quiet_ && controllers_.Empty() && now - lastPumpMs_ < kMaxQuietMs && x11Quiet_->Quiet()) return;
    SDL_PumpEvents();
    lastPumpMs_ = now;
}

void SdlPlatform::WaitUntil(uint64_t ms) {
    // One sleep to the next tick or timer: whatever arrives meanwhile is
    // handled just before that tick, which is the first time it could show.
    PumpOnce();
    if (!events_.empty() || SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) return;
    const uint64_t now = NowMs();
    if (ms > now) SDL_Delay(static_cast<Uint32>(ms - now));
    pumped_ = false;
}

WindowPlacement SdlPlatform::Centred(int width, int height) const {
    SDL_Rect desktop{0, 0, width, height};
    SDL_GetDisplayBounds(0, &desktop);
    return {desktop.x + (desktop.w - width) / 2, desktop.y + (desktop.h - height) / 2, width, height, false};
}

void SdlPlatform::ShowWindow(const std::string& caption, int clientWidth, int clientHeight) {
    caption_ = caption;
    normal_ = Centred(clientWidth, clientHeight);
    // Full screen asked for before the window existed (the saved setting) is
    // where the window first comes up; the centred place is the way back.
    Uint32 flags = SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE;
    if (fullScreen_) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window_ = SDL_CreateWindow(caption.c_str(), normal_.x, normal_.y, clientWidth, clientHeight, flags);
    if (!window_) throw std::runtime_error(std::string("cannot open the window: ") + SDL_GetError());
    if (!iconFile_.empty()) SetWindowIconFromFile(window_, iconFile_);
    // Resizable only so that desktops offer the maximize button, which
    // switches the game to full screen; the window never gets smaller.
    SDL_SetWindowMinimumSize(window_, clientWidth, clientHeight);
    RememberNormalPlacement();
    x11Quiet_ = std::make_unique<SdlX11Quiet>(window_);
    ReadRefreshRate();
    ChoosePresenter(Way::Gpu);
    ApplyCursor();
    StartControllers();
}

void SdlPlatform::ReadRefreshRate() {
    // KP_REFRESH_RATE overrides what the display says (0: every tick).
    int hz = 0;
    if (const char* forced = std::getenv("KP_REFRESH_RATE")) {
        hz = std::atoi(forced);
    } else {
        SDL_DisplayMode mode;
        const int display = SDL_GetWindowDisplayIndex(window_);
        if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0) hz = mode.refresh_rate;
        if (hz <= 0) hz = 60;  // the desktop does not say
    }
    pacer_.SetRefreshRate(hz);
}

void SdlPlatform::ChoosePresenter(Way first) {
    DropPresenter();
    std::string reasons;
    for (int w = static_cast<int>(first); w < static_cast<int>(Way::None); ++w) {
        std::string why;
        if (TryPresenter(static_cast<Way>(w), why)) {
            way_ = static_cast<Way>(w);
            // Making an OpenGL renderer recreates the window for OpenGL. On
            // Wayland SDL then drops the window's role without giving it a
            // new one, and the window never shows; showing it again does.
            const char* driver = SDL_GetCurrentVideoDriver();
            if (renderer_ && driver && std::strcmp(driver, "wayland") == 0) {
                SDL_HideWindow(window_);
                SDL_ShowWindow(window_);
            }
            return;
        }
        DropPresenter();
        if (!why.empty()) reasons += (reasons.empty() ? "" : "; ") + why;
    }
    way_ = Way::None;
    throw std::runtime_error("cannot draw into the window: " + (reasons.empty() ? "no way was left to try" : reasons));
}

bool SdlPlatform::TryPresenter(Way way, std::string& why) {
    SDL_ClearError();
    switch (way) {
        case Way::Gpu:
            // A real GPU scales the picture for nothing. Without one, software
            // OpenGL costs far more than the window surface, so it is left
            // for last.
            if (!WorthTryingGpu()) return false;
            renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
            if (!renderer_) {
                why = "GPU renderer: " + Reason("none available");
                return false;
            }
            if (RendererIsSoftwareGl(renderer_)) return false;
            break;
        case Way::WindowSurface:
            // The finished frame copied (or drawn) straight into the window's
            // framebuffer, the cheapest way to show it. Some video drivers
            // (Wayland's) have none of their own; SDL would fake one with a
            // renderer, which the last way does more directly.
            SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
            if (!SDL_GetWindowSurface(window_)) {
                const char* driver = SDL_GetCurrentVideoDriver();
                why = "window surface: " +
                      Reason(std::string("the ") + (driver ? driver : "current") + " video driver offers none");
                return false;
            }
            framebuffer_ = true;
            return true;
        case Way::SoftwareRenderer:
            renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
            if (!renderer_) {
                why = "software renderer: " + Reason("none available");
                return false;
            }
            break;
        case Way::AnyRenderer:
            // Whatever accelerated renderer the window system allows, software
            // OpenGL included: on Wayland without a GPU it is the only way.
            renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
            if (!renderer_) {
                why = "accelerated renderer: " + Reason("none available");
                return false;
            }
            break;
        case Way::None: return false;
    }
    if (!CreateTexture()) {
        SDL_RendererInfo info{};
        SDL_GetRendererInfo(renderer_, &info);
        why = std::string("renderer ") + (info.name ? info.name : "?") + ": " + Reason("cannot make a texture");
        return false;
    }
    return true;
}

void SdlPlatform::DropPresenter() {
    // Anything below may take the window's framebuffer away.
    surface_.Detach();
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    texture_ = nullptr;
    renderer_ = nullptr;
    framebuffer_ = false;
}

SdlPlatform::Box SdlPlatform::Letterbox() const {
    int ww = 0, wh = 0;
    SDL_GetWindowSize(window_, &ww, &wh);
    const int sw = surface_.Width(), sh = surface_.Height();
    Box b{0, 0, sw, sh};
    if (ww <= 0 || wh <= 0) return b;
    // The whole surface, as large as fits, its aspect kept, centred.
    if (static_cast<int64_t>(ww) * sh <= static_cast<int64_t>(wh) * sw) {
        b.w = ww;
        b.h = static_cast<int>(static_cast<int64_t>(sh) * ww / sw);
    } else {
        b.h = wh;
        b.w = static_cast<int>(static_cast<int64_t>(sw) * wh / sh);
    }
    b.x = (ww - b.w) / 2;
    b.y = (wh - b.h) / 2;
    return b;
}

void SdlPlatform::WindowToSurface(int& x, int& y) const {
    if (!framebuffer_) return;  // the renderer's logical size maps events itself
    const Box b = Letterbox();
    if (b.w <= 0 || b.h <= 0) return;
    x = static_cast<int>(static_cast<int64_t>(x - b.x) * surface_.Width() / b.w);
    y = static_cast<int>(static_cast<int64_t>(y - b.y) * surface_.Height() / b.h);
}

bool SdlPlatform::FlipToFramebuffer(std::string& why) {
    if (surface_.Attached()) {
        // Drawn straight into the window's memory: showing it is all that is left.
        if (SDL_UpdateWindowSurface(window_) == 0) return true;
        // The window changed size and its framebuffer is stale; its memory
        // lasts until SDL_GetWindowSurface makes the next one.
        surface_.Detach();
    }
    SDL_Surface* target = SDL_GetWindowSurface(window_);
    if (!target) {
        why = "window surface: " + Reason("lost");
        return false;
    }
    const Box b = Letterbox();
    const int sw = surface_.Width(), sh = surface_.Height();
    const bool xrgb = target->format->format == SDL_PIXELFORMAT_RGB888 ||
                      target->format->format == SDL_PIXELFORMAT_ARGB8888;
    const bool same = b.x == 0 && b.y == 0 && b.w == sw && b.h == sh && target->w == sw && target->h == sh && xrgb;
    if (same && target->pitch == sw * 4 && !SDL_MUSTLOCK(target)) {
        // From now on frames are drawn where the window reads them.
        surface_.Attach(static_cast<uint32_t*>(target->pixels));
    } else if (same) {
        if (SDL_MUSTLOCK(target)) SDL_LockSurface(target);
        for (int y = 0; y < sh; ++y)
            std::memcpy(static_cast<uint8_t*>(target->pixels) + static_cast<size_t>(y) * target->pitch,
                        &surface_.Pixels()[static_cast<size_t>(y) * sw], static_cast<size_t>(sw) * 4);
        if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
    } else {
        // The frame's alpha byte means nothing on screen: read as the
        // window's own 32-bit format and without blending, SDL scales it with
        // its fast stretch instead of converting pixel by pixel.
        const Uint32 format = target->format->format == SDL_PIXELFORMAT_RGB888 ? SDL_PIXELFORMAT_RGB888
                                                                                : SDL_PIXELFORMAT_ARGB8888;
        SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(surface_.Pixels().data()), sw,
                                                                 sh, 32, sw * 4, format);
        if (!source) {
            why = "window surface: " + Reason("cannot scale the picture");
            return false;
        }
        SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
        // Black only where the picture does not reach.
        const Uint32 black = SDL_MapRGB(target->format, 0, 0, 0);
        const SDL_Rect bars[] = {{0, 0, target->w, b.y},
                                 {0, b.y + b.h, target->w, target->h - b.y - b.h},
                                 {0, b.y, b.x, b.h},
                                 {b.x + b.w, b.y, target->w - b.x - b.w, b.h}};
        for (const SDL_Rect& bar : bars)
            if (bar.w > 0 && bar.h > 0) SDL_FillRect(target, &bar, black);
        SDL_Rect dst{b.x, b.y, b.w, b.h};
        SDL_BlitScaled(source, nullptr, target, &dst);
        SDL_FreeSurface(source);
    }
    if (SDL_UpdateWindowSurface(window_) != 0) {
        why = "window surface: " + Reason("cannot update the window");
        surface_.Detach();
        return false;
    }
    return true;
}

bool SdlPlatform::CreateTexture() {
    if (texture_) SDL_DestroyTexture(texture_);
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, surface_.Width(),
                                 surface_.Height());
    SDL_RenderSetLogicalSize(renderer_, surface_.Width(), surface_.Height());
    return texture_ != nullptr;
}

void SdlPlatform::SetCaption(const std::string& caption) {
    caption_ = caption;
    if (window_) SDL_SetWindowTitle(window_, caption.c_str());
}

void SdlPlatform::SetSurfaceSize(int width, int height) {
    if (width == surface_.Width() && height == surface_.Height()) return;
    surface_.Resize(width, height);
    if (renderer_) CreateTexture();
}

void SdlPlatform::Flip() {
    // Only a drawn picture is worth showing; the pacing then decides whether
    // the next tick's picture will be drawn at all.
    const bool drawn = surface_.Drawing();
    surface_.EndFrame();
    if (drawn && CanDraw()) {
        std::string why;
        if (!Present(why)) {
            // The way in use stopped working (a window system that went away
            // from under it): the next ways take over, or the error says why.
            std::fprintf(stderr, "kelpmoor-raid: presenting failed (%s); trying the next way\n", why.c_str());
            const Way next = static_cast<Way>(static_cast<int>(way_) + 1);
            ChoosePresenter(next);
            if (!Present(why)) throw std::runtime_error("cannot draw into the window: " + why);
        }
    }
    surface_.SetPictureShown(pacer_.NextTickShown(NowMs()));
}

bool SdlPlatform::Present(std::string& why) {
    const bool shown = PresentNow(why);
    if (shown && keyPending_) {
        // The first picture after a key was handed to the game is the one
        // that shows it; the bench pairs this time (the system's monotonic
        // clock) with when it sent the key.
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        std::fprintf(stderr, "kelpmoor-raid: picture after a key at %.3f ms\n",
                     std::chrono::duration<double, std::milli>(now).count());
        keyPending_ = false;
    }
    return shown;
}

bool SdlPlatform::PresentNow(std::string& why) {
    if (framebuffer_) return FlipToFramebuffer(why);
    if (SDL_UpdateTexture(texture_, nullptr, surface_.Pixels().data(), surface_.Width() * 4) != 0 ||
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255) != 0 || SDL_RenderClear(renderer_) != 0 ||
        SDL_RenderCopy(renderer_, texture_, nullptr, nullptr) != 0) {
        why = "renderer: " + Reason("cannot draw");
        return false;
    }
    SDL_RenderPresent(renderer_);
    return true;
}

bool SdlPlatform::SaveScreenshot(const std::string& path, std::string& error) { return surface_.SavePng(path, error); }

void SdlPlatform::RememberNormalPlacement() {
    if (!window_ || fullScreen_) return;
    if (SDL_GetWindowFlags(window_) & (SDL_WINDOW_MAXIMIZED | SDL_WINDOW_MINIMIZED | SDL_WINDOW_FULLSCREEN)) return;
    SDL_GetWindowPosition(window_, &normal_.x, &normal_.y);
    SDL_GetWindowSize(window_, &normal_.width, &normal_.height);
}

void SdlPlatform::SetFullScreen(bool on) {
    if (!window_) {
        fullScreen_ = on;
        return;
    }
    if (on) {
        RememberNormalPlacement();
        // Full screen over a maximized window would leave it maximized underneath.
        if (SDL_GetWindowFlags(window_) & SDL_WINDOW_MAXIMIZED) SDL_RestoreWindow(window_);
    }
    fullScreen_ = on;
    // The desktop keeps its own display mode; Flip scales the surface into
    // it, aspect kept, with black borders.
    SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

WindowPlacement SdlPlatform::Placement() const {
    if (!window_) return Centred(surface_.Width(), surface_.Height());
    WindowPlacement p = normal_;
    const Uint32 flags = SDL_GetWindowFlags(window_);
    if (!fullScreen_ && !(flags & (SDL_WINDOW_MAXIMIZED | SDL_WINDOW_MINIMIZED | SDL_WINDOW_FULLSCREEN))) {
        SDL_GetWindowPosition(window_, &p.x, &p.y);
        SDL_GetWindowSize(window_, &p.width, &p.height);
    }
    p.maximized = (flags & SDL_WINDOW_MAXIMIZED) != 0;
    return p;
}

void SdlPlatform::SetPlacement(const WindowPlacement& p) {
    if (!window_ || p.width <= 0 || p.height <= 0) return;
    if (SDL_GetWindowFlags(window_) & (SDL_WINDOW_MAXIMIZED | SDL_WINDOW_MINIMIZED)) SDL_RestoreWindow(window_);
    // Set explicitly even when SDL believes the size is unchanged: some
    // window systems leave the window at the desktop's size after full screen.
    SDL_SetWindowSize(window_, p.width, p.height);
    SDL_SetWindowPosition(window_, p.x, p.y);
    normal_ = p;
    normal_.maximized = false;
}

bool SdlPlatform::IsMaximized() const {
    return window_ && !fullScreen_ && (SDL_GetWindowFlags(window_) & SDL_WINDOW_MAXIMIZED);
}

void SdlPlatform::RestoreWindow() {
    if (window_ && !fullScreen_ && (SDL_GetWindowFlags(window_) & SDL_WINDOW_MAXIMIZED)) SDL_RestoreWindow(window_);
}

void SdlPlatform::SetCursor(Cursor cursor) {
    cursor_ = cursor;
    ApplyCursor();
}

void SdlPlatform::ApplyCursor() {
    if (cursor_ == Cursor::None) {
        SDL_ShowCursor(SDL_DISABLE);
        return;
    }
    const size_t index = static_cast<size_t>(cursor_);
    if (index < cursors_.size() && cursors_[index]) SDL_SetCursor(static_cast<SDL_Cursor*>(cursors_[index]));
    SDL_ShowCursor(SDL_ENABLE);
}

void SdlPlatform::WarpPointer(int x, int y) {
    if (!window_) return;
    int wx = x, wy = y;
    if (renderer_) {
        SDL_RenderLogicalToWindow(renderer_, static_cast<float>(x), static_cast<float>(y), &wx, &wy);
    } else {
        const Box b = Letterbox();
        wx = b.x + static_cast<int>(static_cast<int64_t>(x) * b.w / surface_.Width());
        wy = b.y + static_cast<int>(static_cast<int64_t>(y) * b.h / surface_.Height());
    }
    SDL_WarpMouseInWindow(window_, wx, wy);
    events_.push_back(ev::MouseMove{x, y});
}

void SdlPlatform::Translate(const SDL_Event& e) {
    switch (e.type) {
        case SDL_KEYDOWN:
            if (auto key = TranslateKeyDown(e.key)) events_.push_back(*key);
            if (latencyLog_) keyPending_ = true;
            break;
        case SDL_MOUSEMOTION: {
            int x = e.motion.x, y = e.motion.y;
            WindowToSurface(x, y);
            events_.push_back(ev::MouseMove{x, y});
            break;
        }
        case SDL_MOUSEBUTTONDOWN: {
            const int button = e.button.button == SDL_BUTTON_LEFT ? 1 : e.button.button == SDL_BUTTON_RIGHT ? 3 : 2;
            int x = e.button.x, y = e.button.y;
            WindowToSurface(x, y);
            events_.push_back(ev::MouseDown{button, x, y});
            break;
        }
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
                case SDL_WINDOWEVENT_CLOSE: events_.push_back(ev::Close{}); break;
                case SDL_WINDOWEVENT_FOCUS_GAINED: events_.push_back(ev::Activate{}); break;
                case SDL_WINDOWEVENT_FOCUS_LOST: events_.push_back(ev::Deactivate{}); break;
                case SDL_WINDOWEVENT_MOVED: RememberNormalPlacement(); break;
                case SDL_WINDOWEVENT_DISPLAY_CHANGED: ReadRefreshRate(); break;
                case SDL_WINDOWEVENT_MAXIMIZED:
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                case SDL_WINDOWEVENT_RESTORED:
                    RememberNormalPlacement();
                    events_.push_back(ev::Resize{});
                    break;
                default: break;
            }
            break;
        default: controllers_.Translate(e, events_); break;
    }
}

std::optional<Event> SdlPlatform::NextEvent() {
    if (events_.empty()) {
        PumpOnce();
        SDL_Event e;
        while (events_.empty() && SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) Translate(e);
    }
    if (events_.empty()) return std::nullopt;
    Event next = events_.front();
    events_.pop_front();
    return next;
}

Directions SdlPlatform::PollDirections() {
    // The keyboard only: controllers arrive as events and the game keeps
    // their state (app/GamePad).
    PumpOnce();
    return KeyboardDirections();
}

std::unique_ptr<HttpSession> SdlPlatform::OpenHttpSession() { return std::make_unique<CurlHttpSession>(httpOptions_); }

void SdlPlatform::OpenUrl(const std::string& url) {
    // Started directly, never through a shell, so the address cannot become a command.
    pid_t pid = 0;
    char program[] = "xdg-open";
    std::string arg = url;
    char* argv[] = {program, arg.data(), nullptr};
    // Earlier openers have finished by now; reap them without waiting.
    int status = 0;
    while (waitpid(-1, &status, WNOHANG) > 0) {
    }
    posix_spawnp(&pid, program, nullptr, nullptr, argv, environ);
}

void SdlPlatform::ShowMessage(const std::string& text) {
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, title_.empty() ? "Kelpmoor Raid" : title_.c_str(),
                             text.c_str(), window_);
}

}  // namespace kp
