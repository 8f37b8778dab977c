/*
 * Drives the game headless from a line-by-line script for tests. Each command advances ticks or
 * the clock, injects key, mouse, pad or window events, sets game values, spawns sprites, scripts
 * HTTP replies, plays a replay or prints the game's state as one JSON line. The constructor stacks
 * the headless platform, the online layer, the replay layer, the form and the runner. It hooks a
 * recorder in as the runner's tap, so each game is saved as a replay, and the destructor takes
 * these down in its own order. The game starts lazily on the first command other than seed and
 * quit, so a seed given earlier is in force from the first tick.
 */
#include "tools/sim/Sim.h"

#include <charconv>
#include <iostream>
#include <istream>
#include <map>
#include <ostream>
#include <sstream>

#include "app/StateFields.h"
#include "replay/OnlineLayer.h"
#include "replay/Player.h"
#include "replay/Recorder.h"
#include "replay/ReplayPlatform.h"
#include "replay/ReplayStore.h"
#include "replay/Verify.h"
#include "scores/OnlineScores.h"
#include "platform/Cp1252.h"
#include "platform/KeyCodes.h"
#ifdef KP_HAVE_AUDIO
#include "platform/audio/HeadlessAudio.h"
#endif

namespace kp {

namespace {

// Splits on whitespace; a blank line gives no words.
std::vector<std::string> Words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// The whole text must be a decimal int: "12x", an empty word, a leading '+' and values outside
// int's range all throw.
int ToInt(const std::string& text, const char* what) {
    int v = 0;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || p != text.data() + text.size()) throw SimError(std::string("bad ") + what + ": " + text);
    return v;
}

// stod throws when no number can be read or it is out of range, and trailing characters fail the
// used check; both end in the same SimError.
double ToReal(const std::string& text, const char* what) {
    try {
        size_t used = 0;
        const double v = std::stod(text, &used);
        if (used == text.size()) return v;
    } catch (...) {
    }
    throw SimError(std::string("bad ") + what + ": " + text);
}

// Built once, on first use. Letters and digits map by their offset from the first code, so "c" is
// KeyA+2, "kp7" is Numpad0+7 and "f12" is F1+11.
const std::map<std::string, int>& KeyNames() {
    static const std::map<std::string, int> names = [] {
        std::map<std::string, int> m = {
            {"enter", vk::Return}, {"escape", vk::Escape}, {"backspace", vk::Back}, {"ctrl", vk::Control},
            {"up", vk::Up},        {"down", vk::Down},     {"left", vk::Left},      {"right", vk::Right},
            {"kpmul", vk::Multiply}, {"kpadd", vk::Add},   {"kpsep", vk::Separator}, {"kpsub", vk::Subtract},
            {"kpdec", vk::Decimal}, {"kpdiv", vk::Divide}, {"shift", vk::Shift},     {"alt", vk::Menu},
            {"space", vk::Space},
        };
        for (char c = 'a'; c <= 'z'; ++c) m[std::string(1, c)] = vk::KeyA + (c - 'a');
        for (int d = 0; d <= 9; ++d) {
            m[std::to_string(d)] = vk::Key0 + d;
            std::string keypad = "kp";
            keypad += static_cast<char>('0' + d);
            m[keypad] = vk::Numpad0 + d;
        }
        for (int f = 1; f <= 12; ++f) {
            std::string function = "f";
            function += std::to_string(f);
            m[function] = vk::F1 + f - 1;
        }
        return m;
    }();
    return names;
}

const char* CursorName(Cursor c) {
    switch (c) {
        case Cursor::Arrow: return "arrow";
        case Cursor::Hand: return "hand";
        case Cursor::IBeam: return "ibeam";
        case Cursor::None: return "none";
    }
    // Reached only for a value outside the named cases.
    return "arrow";
}

std::string Hex(Rgb c) {
    // "#rrggbb" is 7 characters plus the terminator.
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c.r, c.g, c.b);
    return buf;
}

// The game's texts are bytes (names and countries may hold 0x80 to 0xFF);
// JSON wants UTF-8, so they show as the characters the game draws.
nlohmann::ordered_json ToJson(const FieldValue& v) {
    return std::visit(
        [](const auto& x) {
            if constexpr (std::is_same_v<std::decay_t<decltype(x)>, std::string>)
                return nlohmann::ordered_json(Cp1252ToUtf8(x));
            else
                return nlohmann::ordered_json(x);
        },
        v);
}

// Returns a pointer to the field so that hold and release can write through it; any other name
// throws.
bool* Direction(Directions& d, const std::string& name) {
    if (name == "up") return &d.up;
    if (name == "down") return &d.down;
    if (name == "left") return &d.left;
    if (name == "right") return &d.right;
    throw SimError("bad direction: " + name);
}

// Linear search over all buttons, matched against PadButtonName; an unknown name throws.
PadButton PadButtonNamed(const std::string& name) {
    for (int i = 0; i < kPadButtonCount; ++i)
        if (name == PadButtonName(static_cast<PadButton>(i))) return static_cast<PadButton>(i);
    throw SimError("bad pad button: " + name);
}

PadAxis PadAxisNamed(const std::string& name) {
    for (int i = 0; i < kPadAxisCount; ++i)
        if (name == PadAxisName(static_cast<PadAxis>(i))) return static_cast<PadAxis>(i);
    throw SimError("bad pad axis: " + name);
}

}  // namespace

Sim::Sim(std::string dataDir, std::ostream& out) : dataDir_(std::move(dataDir)), out_(out) {
    // Without KP_HAVE_AUDIO the platform is built with an empty audio pointer.
    std::unique_ptr<Audio> audio;
#ifdef KP_HAVE_AUDIO
    audio = std::make_unique<HeadlessAudio>();
#endif
    platform_ = std::make_unique<HeadlessPlatform>(std::move(audio));
    // Each layer is built on the one before it, so the form and the runner only see the replay
    // layer.
    online_ = std::make_unique<replay::OnlineLayer>(*platform_, replay::OnlineLayer::Requests::AtOnce);
    layer_ = std::make_unique<replay::ReplayPlatform>(*online_);
    form_ = std::make_unique<TMainForm>(*layer_, dataDir_);
    runner_ = std::make_unique<Runner>(*layer_, *form_);
    // Every game is kept beside Config.cfg, as the game keeps them.
    recorder_ = std::make_unique<replay::Recorder>(
        *form_, *layer_, dataDir_, [this](replay::ReplayFile&& file) {
            std::string error, bytes;
            // On success the path is kept for the dump's "replay" entry. The bytes go to the
            // online layer with the final score whenever Save filled them, whether or not a path
            // came back.
            const std::string path = replay::ReplayStore().Save(file, error, &bytes);
            if (!path.empty()) lastReplay_ = path;
            else std::cerr << "kelpmoor-sim: the replay is lost: " << error << "\n";
            if (!bytes.empty()) online_->SetLastReplay(std::move(bytes), file.end.score);
        });
    // Game start and end reach the online layer through the recorder.
    recorder_->SetGameWatch([this] { online_->GameStarted(); },
                            [this](const replay::ReplayFile& file) { online_->GameEnded(file); });
    // Once the replay layer starts playing, the online layer drops the replay it holds.
    layer_->SetPlayingWatch([this] { online_->ForgetReplay(); });
    online_->SetScoreSource([this] { return form_->Score; });
    // From here on the runner's events also reach the recorder.
    runner_->SetTap(recorder_.get());
}

Sim::~Sim() {
    // The tap is cleared first, so the runner can't call into the recorder while it is being
    // destroyed. The recorder then goes before the runner and the form it was built on.
    runner_->SetTap(nullptr);
    recorder_.reset();
    runner_.reset();
    form_.reset();
}

TMainForm& Sim::Form() { return *form_; }

void Sim::EnsureStarted() {
    // Runs only once. The seed reaches the platform before Start, so the first tick already uses
    // it.
    if (started_) return;
    started_ = true;
    platform_->SetSeed(seed_);
    runner_->Start();
    runner_->DispatchPending();
}

void Sim::RunTicks(int count, int elapsed) {
    // Stops early once the game has ended itself. One elapsed unit is 10 ms of clock, so "tick 5
    // 2" moves the clock 100 ms.
    for (int i = 0; i < count && !form_->Terminated; ++i) {
        platform_->AdvanceClock(static_cast<uint64_t>(elapsed) * 10);
        if (pilot_) {
            std::vector<int> keys;
            // The pilot writes straight into the platform's held directions. Its keys are queued
            // and dispatched before Advance, so they act in this same tick.
            pilotBrain_.Decide(*form_, platform_->HeldDirections(), keys);
            // Through the platform's queue, as a player's keys come.
            for (int k : keys) platform_->Push(ev::KeyDown{k, ShiftState{false, k == vk::Control, false}});
            runner_->DispatchPending();
        }
        runner_->Advance(elapsed);
        runner_->DispatchPending();
    }
}

bool Sim::Execute(const std::string& rawLine) {
    // Set on each command so that the global points at this driver's form.
    MainForm = form_.get();  // several drivers may live side by side in one test
    std::string line = rawLine;
    // Everything from the first '#' is dropped, also inside a value given to set or http reply.
    if (const size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    const std::vector<std::string> w = Words(line);
    if (w.empty()) return true;
    const std::string& cmd = w[0];
    // Throws "missing <what>" when the word isn't there.
    auto arg = [&](size_t i, const char* what) -> const std::string& {
        if (i >= w.size()) throw SimError(std::string("missing ") + what);
        return w[i];
    };

    if (cmd == "seed") {
        seed_ = static_cast<uint64_t>(ToInt(arg(1, "seed"), "seed"));
        // Before the start, EnsureStarted applies the seed; after it, the new seed goes to the
        // platform at once.
        if (started_) platform_->SetSeed(seed_);
        return true;
    }
    if (cmd == "quit") return false;
    // Every command except seed and quit starts the game first.
    if (cmd != "start") EnsureStarted();
    if (cmd == "start") {
        EnsureStarted();
    } else if (cmd == "tick") {
        // Plain "tick" runs one tick of one elapsed unit. A count of 0 is allowed, but elapsed
        // must be at least 1.
        const int n = w.size() > 1 ? ToInt(w[1], "tick count") : 1;
        const int e = w.size() > 2 ? ToInt(w[2], "elapsed count") : 1;
        if (n < 0 || e < 1) throw SimError("bad tick arguments");
        RunTicks(n, e);
    } else if (cmd == "wait") {
        const int ms = ToInt(arg(1, "milliseconds"), "milliseconds");
        if (ms < 0) throw SimError("bad milliseconds");
        // Time passes without ticks; the remainder of a period waits for the next wait.
        waitCarryMs_ += ms;
        platform_->AdvanceClock(static_cast<uint64_t>(ms));
        if (waitCarryMs_ >= 10) runner_->Pass(waitCarryMs_ / 10);
        waitCarryMs_ %= 10;
    } else if (cmd == "hold" || cmd == "release") {
        *Direction(platform_->HeldDirections(), arg(1, "direction")) = cmd == "hold";
    } else if (cmd == "key") {
        const std::string& name = arg(1, "key");
        int code = 0;
        // Named keys come first; any other word must be a decimal key code.
        if (auto it = KeyNames().find(name); it != KeyNames().end())
            code = it->second;
        else
            code = ToInt(name, "key");
        ShiftState shift;
        for (size_t i = 2; i < w.size(); ++i) {
            if (w[i] == "shift") shift.shift = true;
            else if (w[i] == "ctrl") shift.ctrl = true;
            else if (w[i] == "alt") shift.alt = true;
            else throw SimError("bad modifier: " + w[i]);
        }
        // Pressing ctrl always carries the ctrl modifier, matching what the pilot sends.
        if (code == vk::Control) shift.ctrl = true;
        // Sent directly rather than through the platform's queue. Events it leaves pending are
        // dispatched right after.
        runner_->Dispatch(ev::KeyDown{code, shift});
        runner_->DispatchPending();
    } else if (cmd == "move") {
        const int x = ToInt(arg(1, "x"), "x"), y = ToInt(arg(2, "y"), "y");
        platform_->SetPointer(x, y);
        runner_->Dispatch(ev::MouseMove{x, y});
        runner_->DispatchPending();
    } else if (cmd == "press") {
        const std::string& b = arg(1, "button");
        if (b != "left" && b != "right") throw SimError("bad button: " + b);
        // Left is sent as button 1 and right as 3, at the pointer position the last move set.
        runner_->Dispatch(ev::MouseDown{b == "left" ? 1 : 3, platform_->PointerX(), platform_->PointerY()});
        runner_->DispatchPending();
    } else if (cmd == "close") {
        runner_->Dispatch(ev::Close{});
        runner_->DispatchPending();
    } else if (cmd == "maximize") {
        platform_->Maximize();
        runner_->Dispatch(ev::Resize{});
    } else if (cmd == "deactivate") {
        runner_->Dispatch(ev::Deactivate{});
    } else if (cmd == "activate") {
        runner_->Dispatch(ev::Activate{});
    } else if (cmd == "set") {
        const std::string& name = arg(1, "name");
        // The value is the raw rest of the line after the name, so it may hold spaces. For
        // example, "set Edit1  deep sea " gives "deep sea".
        const size_t at = line.find(name, line.find("set") + 3) + name.size();
        std::string value = at < line.size() ? line.substr(at) : "";
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.erase(0, 1);
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r')) value.pop_back();
        // Edit boxes are written directly rather than through the state fields. Every set tells
        // the recorder the game was altered.
        if (name == "Edit1" || name == "Edit2") {
            recorder_->MarkAltered();
            (name == "Edit1" ? form_->Edit1 : form_->Edit2).Text = value;
            return true;
        }
        recorder_->MarkAltered();
        const StateField* f = GameStateFields().Find(name);
        if (!f) throw SimError("unknown value: " + name);
        if (!f->set(*form_, value)) throw SimError("bad value for " + name + ": " + value);
    } else if (cmd == "spawn") {
        const std::string& name = arg(1, "class");
        auto it = SpriteSpawners().find(name);
        if (it == SpriteSpawners().end()) throw SimError("unknown sprite class: " + name);
        recorder_->MarkAltered();
        // A position needs both x and y; a single extra word is ignored and no position is passed.
        const bool hasPos = w.size() >= 4;
        const double x = hasPos ? ToReal(w[2], "x") : 0, y = hasPos ? ToReal(w[3], "y") : 0;
        it->second(*form_, hasPos, x, y);
    } else if (cmd == "pilot") {
        const std::string& s = arg(1, "on|off");
        if (s != "on" && s != "off") throw SimError("bad pilot switch: " + s);
        pilot_ = s == "on";
        // Switching the pilot off releases whatever it was holding.
        if (!pilot_) platform_->HeldDirections() = {};
    } else if (cmd == "http") {
        const std::string& kind = arg(1, "reply|fail|hang|status|header");
        if (kind == "reply") {
            // The body is the raw rest of the line after "reply", with inner spaces kept.
            const size_t at = line.find("reply") + 5;
            std::string text = at < line.size() ? line.substr(at) : "";
            while (!text.empty() && text.front() == ' ') text.erase(0, 1);
            while (!text.empty() && (text.back() == ' ' || text.back() == '\r')) text.pop_back();
            platform_->ScriptHttp(HeadlessPlatform::HttpScript::Reply, text);
        } else if (kind == "fail") {
            platform_->ScriptHttp(HeadlessPlatform::HttpScript::Fail);
        } else if (kind == "hang") {
            platform_->ScriptHttp(HeadlessPlatform::HttpScript::Hang);
        } else if (kind == "status") {
            // A reply of another status than 200, with or without a body.
            const int status = ToInt(arg(2, "status"), "status");
            if (status < 100 || status > 599) throw SimError("bad status: " + w[2]);
            std::string text;
            // Body words are joined with single spaces, so runs of spaces shrink to one.
            for (size_t i = 3; i < w.size(); ++i) text += (i > 3 ? " " : "") + w[i];
            platform_->ScriptHttp(HeadlessPlatform::HttpScript::Reply, text, status);
        } else if (kind == "header") {
            // A header line of the reply scripted last.
            const std::string& name = arg(2, "header name");
            std::string value;
            for (size_t i = 3; i < w.size(); ++i) value += (i > 3 ? " " : "") + w[i];
            // The header attaches to the reply scripted last; with none scripted, it throws.
            if (!platform_->ScriptHttpHeader(name, value)) throw SimError("no scripted reply for the header");
        } else {
            throw SimError("bad http script: " + kind);
        }
    } else if (cmd == "challenge") {
        // Ask the score host for a challenge as each game starts, as the game
        // does with a host the player chose.
        const std::string& s = arg(1, "on|off");
        if (s != "on" && s != "off") throw SimError("bad challenge switch: " + s);
        // An empty origin switches challenges off.
        online_->SetChallengeOrigin(s == "on" ? ScoreServiceOrigin() : std::string());
    } else if (cmd == "pad") {
        // Through the platform's queue, as a controller's events arrive.
        if (arg(1, "button or axis") == "axis") {
            const PadAxis axis = PadAxisNamed(arg(2, "axis"));
            const int value = ToInt(arg(3, "axis value"), "axis value");
            // Axis values must fit a signed 16-bit range.
            if (value < -32768 || value > 32767) throw SimError("bad axis value: " + w[3]);
            platform_->Push(ev::PadAxis{axis, value});
        } else {
            const PadButton button = PadButtonNamed(w[1]);
            const std::string& state = arg(2, "down|up");
            if (state != "down" && state != "up") throw SimError("bad button state: " + state);
            platform_->Push(ev::PadButton{button, state == "down"});
        }
        // Pad events go through the queue and are dispatched here, so they take effect before the
        // next command.
        runner_->DispatchPending();
    } else if (cmd == "replay") {
        // An optional count of ticks stops the replay there, for a picture of that tick.
        std::optional<uint32_t> ticks;
        // The tick count is the optional third word.
        if (w.size() > 2) ticks = static_cast<uint32_t>(ToInt(arg(2, "ticks"), "tick count"));
        PlayReplay(arg(1, "file"), ticks);
    } else if (cmd == "dump") {
        // Anything else that is no UTF-8 is replaced rather than ending the driver.
        out_ << Dump().dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << "\n";
        // Flushed so that a reading process gets each dump line at once.
        out_.flush();
    } else if (cmd == "shot") {
        std::string error;
        if (!platform_->SaveScreenshot(arg(1, "file"), error)) throw SimError(error);
    } else {
        throw SimError("unknown command: " + cmd);
    }
    return true;
}

void Sim::PlayReplay(const std::string& path, std::optional<uint32_t> ticks) {
    replay::ReplayFile file;
    try {
        file = replay::Load(path);
    } catch (const replay::ReplayError& e) {
        throw SimError("replay " + path + ": " + e.what());
    }
    // The replay's game is not a new game to record.
    runner_->SetTap(nullptr);
    std::string failure;
    {
        // The player is scoped so that it is gone before the tap is restored. Stepping ends when
        // Step returns false or the tick count is reached.
        replay::Player player(*form_, *runner_, *layer_, file);
        if (player.Begin())
            while ((!ticks || player.Ticks() < *ticks) && player.Step()) {
            }
        failure = player.Failure();
    }
    runner_->SetTap(recorder_.get());
    runner_->DispatchPending();
    // The failure is only thrown after the recorder and pending events are back in place.
    if (!failure.empty()) throw SimError("replay " + path + ": " + failure);
}

// Returns 2 at the first SimError, naming the line counted from 1; quit or the end of the script
// gives 0. Other exceptions pass through.
int Sim::RunScript(std::istream& script, std::ostream& errors) {
    std::string line;
    int number = 0;
    while (std::getline(script, line)) {
        ++number;
        try {
            if (!Execute(line)) break;
        } catch (const SimError& e) {
            errors << "line " << number << ": " << e.what() << "\n";
            return 2;
        }
        if (form_->Terminated) {
            // The game ended itself; the rest of the script only reads.
        }
    }
    return 0;
}

nlohmann::ordered_json Sim::Dump() {
    // Dump can also be called outside Execute, so it sets the global form and starts the game
    // itself.
    MainForm = form_.get();
    EnsureStarted();
    TMainForm& f = *form_;
    nlohmann::ordered_json j;
    j["tick"] = runner_->TicksRun();
    j["ms"] = platform_->NowMs();
    for (const StateField& field : GameStateFields().All()) j[field.name] = ToJson(field.get(f));
    j["Edit1"] = Cp1252ToUtf8(f.Edit1.Text);
    j["Edit2"] = Cp1252ToUtf8(f.Edit2.Text);
    nlohmann::ordered_json timers = nlohmann::ordered_json::object();
    // Each timer is listed under its name with its enabled state and interval.
    for (const TTimer* t : f.Timers.All()) timers[t->Name()] = {{"enabled", t->Enabled()}, {"interval", t->Interval()}};
    j["timers"] = timers;
    j["caption"] = platform_->Caption();
    j["cursor"] = CursorName(platform_->CurrentCursor());
    j["surface"] = {platform_->BackBuffer().Width(), platform_->BackBuffer().Height()};
    j["fullscreen"] = platform_->IsFullScreen();
    const WindowPlacement p = platform_->Placement();
    j["window"] = {{"x", p.x}, {"y", p.y}, {"width", p.width}, {"height", p.height}, {"maximized", p.maximized}};
    j["pointer"] = {platform_->PointerX(), platform_->PointerY()};
    nlohmann::ordered_json scores = nlohmann::ordered_json::array();
    for (const TLocal_HighScores& row : f.HighScores) scores.push_back({Cp1252ToUtf8(row.name), row.score});
    j["HighScores"] = scores;
    nlohmann::ordered_json sprites = nlohmann::ordered_json::array();
    for (int i = 0; i < f.SpriteEngine_.Count(); ++i) {
        const Sprite& s = *f.SpriteEngine_.At(i);
        nlohmann::ordered_json e;
        e["class"] = s.ClassName();
        e["image"] = s.Image ? nlohmann::ordered_json(s.Image->name) : nlohmann::ordered_json(nullptr);
        e["x"] = s.X;
        e["y"] = s.Y;
        e["z"] = s.Z();
        e["w"] = s.Width;
        e["h"] = s.Height;
        e["visible"] = s.Visible;
        e["collides"] = s.Collides;
        e["killed"] = s.Killed();
        e["frame"] = s.CurrentFrame();
        SpriteFields extra;
        s.ExtraFields(extra);
        for (auto& [name, value] : extra) e[name] = value;
        sprites.push_back(e);
    }
    j["sprites"] = sprites;
    nlohmann::ordered_json texts = nlohmann::ordered_json::array();
    for (const TextRecord& t : platform_->BackBuffer().LastFrameTexts())
        texts.push_back({{"text", Cp1252ToUtf8(t.text)}, {"x", t.x}, {"y", t.y}, {"size", t.size}, {"color", Hex(t.color)}});
    j["texts"] = texts;
    j["sounds"] = platform_->Sound().TakeStartedWaves();
    // The file name of the loaded song, without directory or ".xm"; for example, "music/deep.xm"
    // gives "deep". It is null while no song handle is held. The size check leaves a bare ".xm" as
    // it is.
    if (f.SongHandle != 0) {
        std::string song = platform_->Sound().LoadedSongPath();
        const size_t slash = song.find_last_of('/');
        if (slash != std::string::npos) song = song.substr(slash + 1);
        if (song.size() > 3 && song.ends_with(".xm")) song.resize(song.size() - 3);
        j["music"] = song;
    } else {
        j["music"] = nullptr;
    }
    j["opened"] = platform_->TakeOpened();
    j["requests"] = platform_->TakeRequests();
    j["messages"] = platform_->TakeMessages();
    j["exited"] = f.Terminated;
    const WindowPlacement& saved = f.SavedPlacement;
    j["savedWindow"] = {{"x", saved.x}, {"y", saved.y}, {"width", saved.width}, {"height", saved.height},
                        {"maximized", saved.maximized}};
    nlohmann::ordered_json held = nlohmann::ordered_json::array();
    // Only buttons that are down are listed, by name, while every axis is given with its value.
    for (int i = 0; i < kPadButtonCount; ++i)
        if (f.Pad.IsDown(static_cast<PadButton>(i))) held.push_back(PadButtonName(static_cast<PadButton>(i)));
    nlohmann::ordered_json axes = nlohmann::ordered_json::object();
    for (int i = 0; i < kPadAxisCount; ++i) axes[PadAxisName(static_cast<PadAxis>(i))] = f.Pad.Value(static_cast<PadAxis>(i));
    j["pad"] = {{"buttons", held}, {"axes", axes}};
    j["replay"] = lastReplay_.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(lastReplay_);
    // Stays null without a last upload. Status, url and bytes are filled only if an upload was
    // attempted, and "error" is added whenever it wasn't sent.
    nlohmann::ordered_json upload = nullptr;
    if (const auto& outcome = online_->LastUpload()) {
        if (outcome->attempted) upload = {{"status", outcome->status}, {"url", outcome->url}, {"bytes", outcome->bytes}};
        if (!outcome->Sent()) upload["error"] = outcome->error;
    }
    j["upload"] = upload;
    return j;
}

}  // namespace kp
