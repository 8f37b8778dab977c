#include "platform/SdlPlatform.h"

#include <SDL.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <iostream>
#include <stdexcept>

#include "platform/CurlHttp.h"
#include "platform/KeyCodes.h"
#include "platform/RecordingAudio.h"
#include "platform/SdlWindowIcon.h"

extern char** environ;

namespace kp {

namespace {

int VirtualKey(const SDL_Keysym& key) {
    const SDL_Scancode sc = key.scancode;
    if (sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_9) return vk::Numpad0 + 1 + (sc - SDL_SCANCODE_KP_1);
    switch (sc) {
        case SDL_SCANCODE_KP_0: return vk::Numpad0;
        case SDL_SCANCODE_KP_MULTIPLY: return vk::Multiply;
        case SDL_SCANCODE_KP_PLUS: return vk::Add;
        case SDL_SCANCODE_KP_COMMA: return vk::Separator;
        case SDL_SCANCODE_KP_MINUS: return vk::Subtract;
        case SDL_SCANCODE_KP_PERIOD: return vk::Decimal;
        case SDL_SCANCODE_KP_DIVIDE: return vk::Divide;
        case SDL_SCANCODE_KP_ENTER: return vk::Return;
        default: break;
    }
    const SDL_Keycode k = key.sym;
    if (k >= SDLK_a && k <= SDLK_z) return vk::KeyA + (k - SDLK_a);
    if (k >= SDLK_0 && k <= SDLK_9) return vk::Key0 + (k - SDLK_0);
    if (k >= SDLK_F1 && k <= SDLK_F12) return vk::F1 + (k - SDLK_F1);
    switch (k) {
        case SDLK_BACKSPACE: return vk::Back;
        case SDLK_TAB: return vk::Tab;
        case SDLK_RETURN: return vk::Return;
        case SDLK_ESCAPE: return vk::Escape;
        case SDLK_SPACE: return vk::Space;
        case SDLK_LEFT: return vk::Left;
        case SDLK_UP: return vk::Up;
        case SDLK_RIGHT: return vk::Right;
        case SDLK_DOWN: return vk::Down;
        case SDLK_LSHIFT: case SDLK_RSHIFT: return vk::Shift;
        case SDLK_LCTRL: case SDLK_RCTRL: return vk::Control;
        case SDLK_LALT: case SDLK_RALT: return vk::Menu;
        default: return 0;
    }
}

ShiftState CurrentShift() {
    // Lock keys (NumLock, CapsLock) are not part of the shift state.
    const SDL_Keymod mod = SDL_GetModState();
    return {(mod & KMOD_SHIFT) != 0, (mod & KMOD_CTRL) != 0, (mod & KMOD_ALT) != 0};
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

}  // namespace

SdlPlatform::SdlPlatform(std::unique_ptr<Audio> audio) : audio_(std::move(audio)) {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0)
        throw std::runtime_error(std::string("cannot start the display: ") + SDL_GetError());
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_JOYSTICK) == 0) OpenController();
    if (!audio_) audio_ = std::make_unique<RecordingAudio>();
    surface_.SetTextRenderer(&text_);
    cursors_ = {SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW), SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_HAND),
                SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_IBEAM)};
}

SdlPlatform::~SdlPlatform() {
    audio_.reset();
    for (void* c : cursors_) SDL_FreeCursor(static_cast<SDL_Cursor*>(c));
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    if (controller_) SDL_GameControllerClose(controller_);
    if (joystick_) SDL_JoystickClose(joystick_);
    SDL_Quit();
}

void SdlPlatform::OpenController() {
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        if (SDL_IsGameController(i)) {
            controller_ = SDL_GameControllerOpen(i);
            if (controller_) return;
        }
    }
    if (SDL_NumJoysticks() > 0) joystick_ = SDL_JoystickOpen(0);
}

uint64_t SdlPlatform::NowMs() { return SDL_GetTicks64(); }
uint64_t SdlPlatform::HighResTicks() { return SDL_GetPerformanceCounter(); }
void SdlPlatform::SleepMs(int ms) { if (ms > 0) SDL_Delay(static_cast<Uint32>(ms)); }

void SdlPlatform::WaitUntil(uint64_t ms) {
    // One sleep to the next tick or timer: whatever arrives meanwhile is
    // handled just before that tick, which is the first time it could show.
    if (!events_.empty() || SDL_PollEvent(nullptr)) return;
    const uint64_t now = NowMs();
    if (ms > now) SDL_Delay(static_cast<Uint32>(ms - now));
}

void SdlPlatform::ShowWindow(const std::string& caption, int clientWidth, int clientHeight) {
    caption_ = caption;
    window_ = SDL_CreateWindow(caption.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, clientWidth,
                               clientHeight, SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE);
    if (!window_) throw std::runtime_error(std::string("cannot open the window: ") + SDL_GetError());
    if (!iconFile_.empty()) SetWindowIconFromFile(window_, iconFile_);
    // Resizable only so that desktops offer the maximize button, which
    // switches the game to full screen; the window never gets smaller.
    SDL_SetWindowMinimumSize(window_, clientWidth, clientHeight);
    RememberNormalPlacement();
    CreateRenderer();
    SDL_ShowCursor(SDL_ENABLE);
}

void SdlPlatform::CreateRenderer() {
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
    if (renderer_ && RendererIsSoftwareGl(renderer_)) {
        SDL_DestroyRenderer(renderer_);
        renderer_ = nullptr;
    }
    if (!renderer_) {
        // No real GPU: copy the finished frame straight into the window's
        // framebuffer, the cheapest way to show it.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        framebuffer_ = SDL_GetWindowSurface(window_) != nullptr;
        if (!framebuffer_) throw std::runtime_error(std::string("cannot draw into the window: ") + SDL_GetError());
        return;
    }
    CreateTexture();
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

void SdlPlatform::FlipToFramebuffer() {
    SDL_Surface* target = SDL_GetWindowSurface(window_);
    if (!target) return;
    const Box b = Letterbox();
    const int sw = surface_.Width(), sh = surface_.Height();
    const bool same = b.x == 0 && b.y == 0 && b.w == sw && b.h == sh && target->w == sw && target->h == sh &&
                      (target->format->format == SDL_PIXELFORMAT_RGB888 ||
                       target->format->format == SDL_PIXELFORMAT_ARGB8888);
    if (same) {
        if (SDL_MUSTLOCK(target)) SDL_LockSurface(target);
        for (int y = 0; y < sh; ++y)
            std::memcpy(static_cast<uint8_t*>(target->pixels) + static_cast<size_t>(y) * target->pitch,
                        &surface_.Pixels()[static_cast<size_t>(y) * sw], static_cast<size_t>(sw) * 4);
        if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
    } else {
        SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(surface_.Pixels().data()), sw,
                                                                 sh, 32, sw * 4, SDL_PIXELFORMAT_ARGB8888);
        if (!source) return;
        SDL_FillRect(target, nullptr, SDL_MapRGB(target->format, 0, 0, 0));
        SDL_Rect dst{b.x, b.y, b.w, b.h};
        SDL_BlitScaled(source, nullptr, target, &dst);
        SDL_FreeSurface(source);
    }
    SDL_UpdateWindowSurface(window_);
}

void SdlPlatform::CreateTexture() {
    if (texture_) SDL_DestroyTexture(texture_);
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, surface_.Width(),
                                 surface_.Height());
    SDL_RenderSetLogicalSize(renderer_, surface_.Width(), surface_.Height());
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
    surface_.EndFrame();
    if (!CanDraw()) return;
    if (framebuffer_) {
        FlipToFramebuffer();
        return;
    }
    SDL_UpdateTexture(texture_, nullptr, surface_.Pixels().data(), surface_.Width() * 4);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_RenderPresent(renderer_);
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
    WindowPlacement p = normal_;
    if (!window_) return p;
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
    if (cursor == Cursor::None) {
        SDL_ShowCursor(SDL_DISABLE);
        return;
    }
    SDL_SetCursor(static_cast<SDL_Cursor*>(cursors_[static_cast<size_t>(cursor)]));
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
        case SDL_KEYDOWN: {
            const int code = VirtualKey(e.key.keysym);
            if (code) events_.push_back(ev::KeyDown{code, CurrentShift()});
            break;
        }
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
                case SDL_WINDOWEVENT_MAXIMIZED:
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                case SDL_WINDOWEVENT_RESTORED:
                    RememberNormalPlacement();
                    events_.push_back(ev::Resize{});
                    break;
                default: break;
            }
            break;
        case SDL_CONTROLLERDEVICEADDED:
        case SDL_JOYDEVICEADDED:
            if (!controller_ && !joystick_) OpenController();
            break;
        default: break;
    }
}

std::optional<Event> SdlPlatform::NextEvent() {
    if (events_.empty()) {
        SDL_Event e;
        while (events_.empty() && SDL_PollEvent(&e)) Translate(e);
    }
    if (events_.empty()) return std::nullopt;
    Event next = events_.front();
    events_.pop_front();
    return next;
}

Directions SdlPlatform::PollDirections() {
    SDL_PumpEvents();
    const Uint8* k = SDL_GetKeyboardState(nullptr);
    Directions d;
    d.up = k[SDL_SCANCODE_W] || k[SDL_SCANCODE_UP] || k[SDL_SCANCODE_KP_8];
    d.down = k[SDL_SCANCODE_S] || k[SDL_SCANCODE_DOWN] || k[SDL_SCANCODE_KP_2];
    d.left = k[SDL_SCANCODE_A] || k[SDL_SCANCODE_LEFT] || k[SDL_SCANCODE_KP_4];
    d.right = k[SDL_SCANCODE_D] || k[SDL_SCANCODE_RIGHT] || k[SDL_SCANCODE_KP_6];
    // Dead zone 50 of a range of 1000, as the joystick was set up originally.
    constexpr int kDeadZone = 32767 / 20;
    int ax = 0, ay = 0;
    bool hatUp = false, hatDown = false, hatLeft = false, hatRight = false;
    if (controller_) {
        ax = SDL_GameControllerGetAxis(controller_, SDL_CONTROLLER_AXIS_LEFTX);
        ay = SDL_GameControllerGetAxis(controller_, SDL_CONTROLLER_AXIS_LEFTY);
        hatUp = SDL_GameControllerGetButton(controller_, SDL_CONTROLLER_BUTTON_DPAD_UP);
        hatDown = SDL_GameControllerGetButton(controller_, SDL_CONTROLLER_BUTTON_DPAD_DOWN);
        hatLeft = SDL_GameControllerGetButton(controller_, SDL_CONTROLLER_BUTTON_DPAD_LEFT);
        hatRight = SDL_GameControllerGetButton(controller_, SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
    } else if (joystick_) {
        ax = SDL_JoystickGetAxis(joystick_, 0);
        ay = SDL_JoystickNumAxes(joystick_) > 1 ? SDL_JoystickGetAxis(joystick_, 1) : 0;
        if (SDL_JoystickNumHats(joystick_) > 0) {
            const Uint8 hat = SDL_JoystickGetHat(joystick_, 0);
            hatUp = hat & SDL_HAT_UP;
            hatDown = hat & SDL_HAT_DOWN;
            hatLeft = hat & SDL_HAT_LEFT;
            hatRight = hat & SDL_HAT_RIGHT;
        }
    }
    d.up = d.up || ay < -kDeadZone || hatUp;
    d.down = d.down || ay > kDeadZone || hatDown;
    d.left = d.left || ax < -kDeadZone || hatLeft;
    d.right = d.right || ax > kDeadZone || hatRight;
    return d;
}

std::unique_ptr<HttpSession> SdlPlatform::OpenHttpSession() { return std::make_unique<CurlHttpSession>(); }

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
