#pragma once
// The input stream of a replay: what the game took from the platform during
// a game, in the order it took it. Calls into the game (a tick, a window
// message, a timer) and the values the game read while handling them (the
// clock, the polled directions...) share one byte stream. Every read has a
// prediction (the clock has not moved, the directions are as before...); a
// run of reads that match it costs one record, so an ordinary tick is a few
// bytes before compression.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/Platform.h"

namespace kp::replay {

class ReplayError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Record kinds, one byte each; the numbers are part of the file format.
enum class Op : uint8_t {
    Same = 1,        // n: the next n reads are as predicted
    Tick = 2,        // elapsed ticks
    Timer = 3,       // index of the timer that fired
    Key = 4,         // vk, modifier bits
    MouseMove = 5,   // x, y
    MouseDown = 6,   // button, x, y
    Close = 7,
    Activate = 8,
    Deactivate = 9,
    Resize = 10,
    Quit = 11,
    PadButton = 12,  // button, down
    PadAxis = 13,    // axis, value
    Now = 20,        // clock read: signed change from the last one
    HighRes = 21,    // fine clock read: whole milliseconds past the prediction
    HighResRaw = 22, // fine clock read: the value itself
    Directions = 23, // polled directions, four bits
    CanDraw = 24,
    Maximized = 25,
    FullScreen = 26,
    Placement = 27,  // x, y, width, height, maximized
};

// What reads are expected to return next; the writer and the reader keep the
// same one, so a read that matches costs nothing.
struct Prediction {
    std::optional<uint64_t> now;
    std::optional<uint64_t> highRes;
    std::optional<Directions> directions;
    std::optional<bool> canDraw, maximized, fullScreen;
    std::optional<WindowPlacement> placement;

    // A tick of `elapsed` periods: the fine clock is expected that much later.
    void TickPassed(int elapsed);
};

// A call into the game, as the stream holds it.
struct Call {
    enum Kind { Tick, Timer, Event } kind = Tick;
    int value = 0;  // elapsed ticks, or the timer's index
    kp::Event event;
};

class StreamWriter {
public:
    void WriteCall(const Call& call);
    void ReadNow(uint64_t v);
    void ReadHighRes(uint64_t v);
    void ReadDirections(Directions d);
    void ReadCanDraw(bool v) { ReadFlag(Op::CanDraw, prediction_.canDraw, v); }
    void ReadMaximized(bool v) { ReadFlag(Op::Maximized, prediction_.maximized, v); }
    void ReadFullScreen(bool v) { ReadFlag(Op::FullScreen, prediction_.fullScreen, v); }
    void ReadPlacement(const WindowPlacement& p);

    // The bytes so far, with any pending run of predicted reads closed.
    const std::string& Bytes();
    size_t Size() const { return bytes_.size(); }

private:
    void ReadFlag(Op op, std::optional<bool>& predicted, bool v);
    void Predicted() { ++same_; }
    void Flush();
    void PutOp(Op op);
    void PutVarint(uint64_t v);
    void PutSigned(int64_t v);

    std::string bytes_;
    uint64_t same_ = 0;
    Prediction prediction_;
};

// Reads a stream back. Every fault of the bytes (a record cut short, an
// unknown kind, a value out of range, a read where a call stands) throws
// ReplayError naming it.
class StreamReader {
public:
    explicit StreamReader(std::string_view bytes) : data_(bytes) {}

    bool AtEnd() const { return same_ == 0 && pos_ >= data_.size(); }
    // The next call; throws when reads of an earlier call are left over.
    Call NextCall();

    uint64_t ReadNow();
    uint64_t ReadHighRes();
    Directions ReadDirections();
    bool ReadCanDraw() { return ReadFlag(Op::CanDraw, prediction_.canDraw, "the window's drawing state"); }
    bool ReadMaximized() { return ReadFlag(Op::Maximized, prediction_.maximized, "the window's maximized state"); }
    bool ReadFullScreen() { return ReadFlag(Op::FullScreen, prediction_.fullScreen, "the full-screen state"); }
    WindowPlacement ReadPlacement();

    size_t Offset() const { return pos_; }

private:
    // True when the next read is a predicted one (consumes it).
    bool TakePredicted();
    // The explicit record the game's read must find next.
    void Expect(Op op, const char* what);
    bool ReadFlag(Op op, std::optional<bool>& predicted, const char* what);
    uint8_t GetByte();
    uint64_t GetVarint();
    int64_t GetSigned();
    int GetInt(int64_t lo, int64_t hi, const char* what);

    std::string_view data_;
    size_t pos_ = 0;
    uint64_t same_ = 0;
    Prediction prediction_;
};

}  // namespace kp::replay
