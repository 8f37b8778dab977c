#include "platform/BrowserPlatform.h"

#include <SDL.h>
#include <emscripten.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

#include "platform/BrowserHttp.h"
#include "platform/BundledFonts.h"
#include "platform/RecordingAudio.h"
#include "platform/SdlKeys.h"
#include "platform/SdlInput.h"

// The page's side: the canvas and the page's own hooks (Module.kelpmoor,
// set by the page's script); each does nothing where the page has none.
EM_JS(void, kp_js_present, (const uint32_t* pixels, int width, int height), {
    const canvas = Module.canvas;
    if (!canvas) return;
    if (!Module.kpContext) Module.kpContext = canvas.getContext("2d", {alpha: false});
    const n = width * height;
    if (!Module.kpImage || Module.kpImage.width != width || Module.kpImage.height != height)
        Module.kpImage = Module.kpContext.createImageData(width, height);
    const out = new Uint32Array(Module.kpImage.data.buffer);
    const source = HEAPU32.subarray(pixels >> 2, (pixels >> 2) + n);
    // 0xAARRGGBB words to the canvas's bytes R, G, B, A (little-endian), opaque.
    for (let i = 0; i < n; i++) {
        const p = source[i];
        out[i] = 0xff000000 | ((p & 0xff) << 16) | (p & 0xff00) | ((p >> 16) & 0xff);
    }
    Module.kpContext.putImageData(Module.kpImage, 0, 0);
    // For measuring: when the first picture came, and how many have.
    if (!Module.kpShown) Module.kpShown = performance.now();
    Module.kpPresented = (Module.kpPresented || 0) + 1;
    if (Module.kpKeyAt) {
        (Module.kpLatencies = Module.kpLatencies || []).push(performance.now() - Module.kpKeyAt);
        Module.kpKeyAt = 0;
    }
});

EM_JS(void, kp_js_message, (const char* text), {
    const message = UTF8ToString(text);
    if (Module.kelpmoor && Module.kelpmoor.message) Module.kelpmoor.message(message);
    else console.error(message);
});

EM_JS(void, kp_js_open_url, (const char* url), {
    const address = UTF8ToString(url);
    // Only the web's own schemes: a page must not be steered elsewhere.
    if (/^https?:/i.test(address)) window.open(address, "_blank", "noopener");
});

EM_JS(void, kp_js_full_screen, (int on), {
    const stage = Module.canvas && (Module.canvas.closest("#stage") || Module.canvas);
    if (on && !document.fullscreenElement && stage && stage.requestFullscreen)
        stage.requestFullscreen().catch(function() { _kp_full_screen_changed(); });
    if (!on && document.fullscreenElement && document.exitFullscreen) document.exitFullscreen().catch(function() {});
});

EM_JS(int, kp_js_is_full_screen, (), { return document.fullscreenElement ? 1 : 0; });

EM_JS(void, kp_js_cursor, (const char* name), {
    if (Module.canvas) Module.canvas.style.cursor = UTF8ToString(name);
});

namespace kp {

BrowserPlatform::BrowserPlatform(std::unique_ptr<Audio> audio) : text_(BundledFont), audio_(std::move(audio)) {
    // Keys reach the game only while the canvas has the focus: elsewhere
    // the page's own keys (Tab, Space on a button) keep working.
    SDL_SetHint(SDL_HINT_EMSCRIPTEN_KEYBOARD_ELEMENT, "#canvas");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0)
        throw std::runtime_error(std::string("cannot start the display: ") + SDL_GetError());
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
        std::fprintf(stderr, "kelpmoor-raid: no game controllers (%s)\n", SDL_GetError());
    if (!audio_) audio_ = std::make_unique<RecordingAudio>();
    surface_.SetTextRenderer(&text_);
}

BrowserPlatform::~BrowserPlatform() {
    audio_.reset();
    controllers_.CloseAll();
    SDL_Quit();
}

uint64_t BrowserPlatform::NowMs() { return SDL_GetTicks64(); }

uint64_t BrowserPlatform::ClockSeed() {
    uint64_t v = 0;
    // The page's crypto.getRandomValues.
    if (getentropy(&v, sizeof v) != 0) v = SDL_GetPerformanceCounter() * 0x9E3779B97F4A7C15ull;
    return v;
}

void BrowserPlatform::ShowWindow(const std::string& caption, int clientWidth, int clientHeight) {
    caption_ = caption;
    // SDL takes the page's canvas as its window; it draws nothing into it
    // (PresentFrame does), but brings its events.
    SDL_Window* window = SDL_CreateWindow(caption.c_str(), 0, 0, clientWidth, clientHeight, SDL_WINDOW_SHOWN);
    if (!window) throw std::runtime_error(std::string("cannot use the canvas: ") + SDL_GetError());
    SetSurfaceSize(clientWidth, clientHeight);
    shown_ = true;
}

void BrowserPlatform::SetSurfaceSize(int width, int height) {
    if (width != surface_.Width() || height != surface_.Height()) surface_.Resize(width, height);
}

void BrowserPlatform::Flip() {
    if (surface_.Drawing()) fresh_ = true;
    surface_.EndFrame();
    // Every picture is drawn unless the caller knows it will be replaced
    // within the same frame (see ReplayWatch).
    surface_.SetPictureShown(true);
}

void BrowserPlatform::PresentFrame() {
    if (!fresh_ || !shown_) return;
    fresh_ = false;
    kp_js_present(surface_.Pixels().data(), surface_.Width(), surface_.Height());
}

bool BrowserPlatform::SaveScreenshot(const std::string& path, std::string& error) { return surface_.SavePng(path, error); }

void BrowserPlatform::SetFullScreen(bool on) {
    fullScreen_ = on;
    kp_js_full_screen(on ? 1 : 0);
}

bool BrowserPlatform::IsFullScreen() const { return fullScreen_; }

void BrowserPlatform::FullScreenChanged() {
    fullScreen_ = kp_js_is_full_screen() != 0;
    events_.push_back(ev::Resize{});
}

WindowPlacement BrowserPlatform::Placement() const { return {0, 0, surface_.Width(), surface_.Height(), false}; }

void BrowserPlatform::SetCursor(Cursor cursor) {
    cursor_ = cursor;
    const char* names[] = {"default", "pointer", "text", "none"};
    kp_js_cursor(names[static_cast<int>(cursor)]);
}

void BrowserPlatform::WarpPointer(int x, int y) {
    // A page cannot move the visitor's pointer; the game still hears where it asked it to be.
    events_.push_back(ev::MouseMove{x, y});
}

void BrowserPlatform::Translate(const SDL_Event& e) {
    switch (e.type) {
        case SDL_KEYDOWN:
            if (auto key = TranslateKeyDown(e.key)) events_.push_back(*key);
            break;
        case SDL_MOUSEMOTION: events_.push_back(ev::MouseMove{e.motion.x, e.motion.y}); break;
        case SDL_MOUSEBUTTONDOWN: {
            const int button = e.button.button == SDL_BUTTON_LEFT ? 1 : e.button.button == SDL_BUTTON_RIGHT ? 3 : 2;
            events_.push_back(ev::MouseDown{button, e.button.x, e.button.y});
            break;
        }
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
                case SDL_WINDOWEVENT_FOCUS_GAINED: events_.push_back(ev::Activate{}); break;
                case SDL_WINDOWEVENT_FOCUS_LOST: events_.push_back(ev::Deactivate{}); break;
                case SDL_WINDOWEVENT_SIZE_CHANGED: events_.push_back(ev::Resize{}); break;
                default: break;
            }
            break;
        default: controllers_.Translate(e, events_); break;
    }
}

std::optional<Event> BrowserPlatform::NextEvent() {
    SDL_Event e;
    while (events_.empty() && SDL_PollEvent(&e)) Translate(e);
    if (events_.empty()) return std::nullopt;
    Event next = events_.front();
    events_.pop_front();
    return next;
}

Directions BrowserPlatform::PollDirections() {
    SDL_PumpEvents();
    return KeyboardDirections();
}

std::unique_ptr<HttpSession> BrowserPlatform::OpenHttpSession() { return OpenBrowserHttpSession(); }

void BrowserPlatform::OpenUrl(const std::string& url) { kp_js_open_url(url.c_str()); }

void BrowserPlatform::ShowMessage(const std::string& text) { kp_js_message(text.c_str()); }

}  // namespace kp
