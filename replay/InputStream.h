#pragma once
// The input stream of a replay: what the game took from the platform during
// a game, in the order it took it. Calls into the game (a tick and how long
// it lasted, a stretch without ticks, a window message) and the values the
// game read while handling them (the polled directions, the window's
// state...) share one byte stream. Every read is predicted to be as the last
// of its kind; a run of reads that match costs one record, so an ordinary
// tick is a few bytes before compression. Nothing the game computes (its
// clock, its timers, its random draws) is in it.
#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/Platform.h"
#include "replay/PlatformReads.h"

namespace kp::replay {

class ReplayError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Record kinds, one byte each; the numbers are part of the file format.
// Retired numbers, never reused: 3 (a timer's firing), 20 to 22 (clock reads).
enum class Op : uint8_t {
    Same = 1,        // n: the next n reads are as predicted
    Tick = 2,        // a frame tick: its length in 10-ms periods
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
    Pass = 14,       // time without a tick: its length in 10-ms periods
    Challenge = 15,  // a score service's challenge arrived: its text
    // Reads: one kind per entry of kPlatformReads (23 to 28).
};

// A call into the game, as the stream holds it.
struct Call {
    enum Kind { Tick, Pass, Event } kind = Tick;
    int value = 0;  // the tick's or the stretch's length in 10-ms periods
    kp::Event event;
};

// The longest challenge text a stream may hold.
inline constexpr size_t kMaxChallengeText = ev::Challenge::kMaxText;

class StreamWriter {
public:
    void WriteCall(const Call& call);
    void Read(ReadKind kind, const ReadValue& value);

    // The bytes so far, with any pending run closed.
    const std::string& Bytes();
    size_t Size() const { return bytes_.size(); }

private:
    void Predicted();
    void Flush();
    void FlushPass();
    void PutOp(Op op) { bytes_.push_back(static_cast<char>(op)); }
    void PutVarint(uint64_t v);
    void PutSigned(int64_t v);

    std::string bytes_;
    uint64_t same_ = 0;
    // Stretches without ticks that follow each other are one: the clock and
    // its timers come out the same either way.
    uint64_t pass_ = 0;
    std::array<std::optional<ReadValue>, kReadKinds> predicted_;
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
    ReadValue Read(ReadKind kind);

    size_t Offset() const { return pos_; }

private:
    // True when the next read is a predicted one (consumes it).
    bool TakePredicted();
    uint8_t GetByte();
    uint64_t GetVarint();
    int64_t GetSigned();
    int GetInt(int64_t lo, int64_t hi, const char* what);

    std::string_view data_;
    size_t pos_ = 0;
    uint64_t same_ = 0;
    std::array<std::optional<ReadValue>, kReadKinds> predicted_;
};

}  // namespace kp::replay
