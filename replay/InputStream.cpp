#include "replay/InputStream.h"

#include <limits>

namespace kp::replay {

namespace {

uint8_t DirectionBits(Directions d) {
    return static_cast<uint8_t>((d.up ? 1 : 0) | (d.down ? 2 : 0) | (d.left ? 4 : 0) | (d.right ? 8 : 0));
}

Directions BitsDirections(uint8_t b) { return Directions{(b & 1) != 0, (b & 2) != 0, (b & 4) != 0, (b & 8) != 0}; }

bool SamePlacement(const WindowPlacement& a, const WindowPlacement& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height && a.maximized == b.maximized;
}

// A stream longer than this many predicted reads in one run is not one we wrote.
constexpr uint64_t kMaxRun = 1u << 30;
constexpr int64_t kMaxCoordinate = 1 << 20;

}  // namespace

void Prediction::TickPassed(int elapsed) {
    const uint64_t ms = static_cast<uint64_t>(elapsed) * 10;
    if (now) *now += ms;
    if (highRes) *highRes += ms * 1000;
}

// ---- writer

void StreamWriter::PutOp(Op op) { bytes_.push_back(static_cast<char>(op)); }

void StreamWriter::PutVarint(uint64_t v) {
    while (v >= 0x80) {
        bytes_.push_back(static_cast<char>((v & 0x7F) | 0x80));
        v >>= 7;
    }
    bytes_.push_back(static_cast<char>(v));
}

void StreamWriter::PutSigned(int64_t v) {
    PutVarint((static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63));
}

void StreamWriter::Flush() {
    if (same_ == 0) return;
    PutOp(Op::Same);
    PutVarint(same_);
    same_ = 0;
}

const std::string& StreamWriter::Bytes() {
    Flush();
    return bytes_;
}

void StreamWriter::WriteCall(const Call& call) {
    Flush();
    switch (call.kind) {
        case Call::Tick:
            PutOp(Op::Tick);
            PutVarint(static_cast<uint64_t>(call.value));
            prediction_.TickPassed(call.value);
            return;
        case Call::Timer:
            PutOp(Op::Timer);
            PutVarint(static_cast<uint64_t>(call.value));
            return;
        case Call::Event: break;
    }
    std::visit(
        [&](const auto& e) {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, ev::KeyDown>) {
                PutOp(Op::Key);
                PutVarint(static_cast<uint64_t>(e.vk));
                PutVarint((e.shift.shift ? 1u : 0u) | (e.shift.ctrl ? 2u : 0u) | (e.shift.alt ? 4u : 0u));
            } else if constexpr (std::is_same_v<T, ev::MouseMove>) {
                PutOp(Op::MouseMove);
                PutSigned(e.x);
                PutSigned(e.y);
            } else if constexpr (std::is_same_v<T, ev::MouseDown>) {
                PutOp(Op::MouseDown);
                PutVarint(static_cast<uint64_t>(e.button));
                PutSigned(e.x);
                PutSigned(e.y);
            } else if constexpr (std::is_same_v<T, ev::Close>) {
                PutOp(Op::Close);
            } else if constexpr (std::is_same_v<T, ev::Activate>) {
                PutOp(Op::Activate);
            } else if constexpr (std::is_same_v<T, ev::Deactivate>) {
                PutOp(Op::Deactivate);
            } else if constexpr (std::is_same_v<T, ev::Resize>) {
                PutOp(Op::Resize);
            } else if constexpr (std::is_same_v<T, ev::Quit>) {
                PutOp(Op::Quit);
            } else if constexpr (std::is_same_v<T, ev::PadButton>) {
                PutOp(Op::PadButton);
                PutVarint(static_cast<uint64_t>(e.button));
                PutVarint(e.down ? 1 : 0);
            } else if constexpr (std::is_same_v<T, ev::PadAxis>) {
                PutOp(Op::PadAxis);
                PutVarint(static_cast<uint64_t>(e.axis));
                PutSigned(e.value);
            }
        },
        call.event);
}

void StreamWriter::ReadNow(uint64_t v) {
    if (prediction_.now == v) return Predicted();
    Flush();
    PutOp(Op::Now);
    PutSigned(static_cast<int64_t>(v - prediction_.now.value_or(0)));
    prediction_.now = v;
}

void StreamWriter::ReadHighRes(uint64_t v) {
    // The fine clock counts reads within a millisecond; what is left to tell
    // is how many milliseconds it moved beyond the prediction.
    if (prediction_.highRes) {
        const uint64_t expected = *prediction_.highRes + 1;
        prediction_.highRes = v;
        if (v == expected) return Predicted();
        const int64_t off = static_cast<int64_t>(v - expected);
        if (off % 1000 == 0) {
            Flush();
            PutOp(Op::HighRes);
            PutSigned(off / 1000);
            return;
        }
    }
    Flush();
    PutOp(Op::HighResRaw);
    PutVarint(v);
    prediction_.highRes = v;
}

void StreamWriter::ReadDirections(Directions d) {
    if (prediction_.directions && DirectionBits(*prediction_.directions) == DirectionBits(d)) return Predicted();
    Flush();
    PutOp(Op::Directions);
    PutVarint(DirectionBits(d));
    prediction_.directions = d;
}

void StreamWriter::ReadFlag(Op op, std::optional<bool>& predicted, bool v) {
    if (predicted == v) return Predicted();
    Flush();
    PutOp(op);
    PutVarint(v ? 1 : 0);
    predicted = v;
}

void StreamWriter::ReadPlacement(const WindowPlacement& p) {
    if (prediction_.placement && SamePlacement(*prediction_.placement, p)) return Predicted();
    Flush();
    PutOp(Op::Placement);
    PutSigned(p.x);
    PutSigned(p.y);
    PutSigned(p.width);
    PutSigned(p.height);
    PutVarint(p.maximized ? 1 : 0);
    prediction_.placement = p;
}

// ---- reader

uint8_t StreamReader::GetByte() {
    if (pos_ >= data_.size()) throw ReplayError("the input stream ends inside a record");
    return static_cast<uint8_t>(data_[pos_++]);
}

uint64_t StreamReader::GetVarint() {
    uint64_t v = 0;
    for (int shift = 0; shift < 64; shift += 7) {
        const uint8_t b = GetByte();
        v |= static_cast<uint64_t>(b & 0x7F) << shift;
        if ((b & 0x80) == 0) return v;
    }
    throw ReplayError("the input stream holds a number too long to be one");
}

int64_t StreamReader::GetSigned() {
    const uint64_t z = GetVarint();
    return static_cast<int64_t>(z >> 1) ^ -static_cast<int64_t>(z & 1);
}

int StreamReader::GetInt(int64_t lo, int64_t hi, const char* what) {
    const int64_t v = GetSigned();
    if (v < lo || v > hi) throw ReplayError(std::string("the input stream holds an impossible ") + what);
    return static_cast<int>(v);
}

Call StreamReader::NextCall() {
    if (same_ != 0) throw ReplayError("the game read less than the replay holds before a call");
    if (pos_ >= data_.size()) throw ReplayError("the input stream has no more calls");
    const auto op = static_cast<Op>(GetByte());
    Call call;
    call.kind = Call::Event;
    auto unsignedInt = [&](uint64_t hi, const char* what) {
        const uint64_t v = GetVarint();
        if (v > hi) throw ReplayError(std::string("the input stream holds an impossible ") + what);
        return static_cast<int>(v);
    };
    switch (op) {
        case Op::Tick:
            call.kind = Call::Tick;
            call.value = unsignedInt(100000, "tick length");
            if (call.value < 1) throw ReplayError("the input stream holds an impossible tick length");
            prediction_.TickPassed(call.value);
            break;
        case Op::Timer:
            call.kind = Call::Timer;
            call.value = unsignedInt(63, "timer");
            break;
        case Op::Key: {
            const int vk = unsignedInt(255, "key code");
            const int bits = unsignedInt(7, "key modifier");
            call.event = ev::KeyDown{vk, ShiftState{(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0}};
            break;
        }
        case Op::MouseMove: {
            const int x = GetInt(-kMaxCoordinate, kMaxCoordinate, "pointer position");
            const int y = GetInt(-kMaxCoordinate, kMaxCoordinate, "pointer position");
            call.event = ev::MouseMove{x, y};
            break;
        }
        case Op::MouseDown: {
            const int button = unsignedInt(3, "mouse button");
            const int x = GetInt(-kMaxCoordinate, kMaxCoordinate, "pointer position");
            const int y = GetInt(-kMaxCoordinate, kMaxCoordinate, "pointer position");
            call.event = ev::MouseDown{button, x, y};
            break;
        }
        case Op::Close: call.event = ev::Close{}; break;
        case Op::Activate: call.event = ev::Activate{}; break;
        case Op::Deactivate: call.event = ev::Deactivate{}; break;
        case Op::Resize: call.event = ev::Resize{}; break;
        case Op::Quit: call.event = ev::Quit{}; break;
        case Op::PadButton: {
            const int button = unsignedInt(kPadButtonCount - 1, "controller button");
            const int down = unsignedInt(1, "controller button state");
            call.event = ev::PadButton{static_cast<PadButton>(button), down != 0};
            break;
        }
        case Op::PadAxis: {
            const int axis = unsignedInt(kPadAxisCount - 1, "controller axis");
            const int value = GetInt(-32768, 32767, "controller axis value");
            call.event = ev::PadAxis{static_cast<PadAxis>(axis), value};
            break;
        }
        default:
            throw ReplayError("the input stream holds a read where a call should stand (record " +
                              std::to_string(static_cast<int>(op)) + " at byte " + std::to_string(pos_ - 1) + ")");
    }
    return call;
}

bool StreamReader::TakePredicted() {
    if (same_ == 0 && pos_ < data_.size() && static_cast<Op>(data_[pos_]) == Op::Same) {
        ++pos_;
        same_ = GetVarint();
        if (same_ == 0 || same_ > kMaxRun) throw ReplayError("the input stream holds an impossible run of reads");
    }
    if (same_ == 0) return false;
    --same_;
    return true;
}

void StreamReader::Expect(Op op, const char* what) {
    if (pos_ >= data_.size())
        throw ReplayError(std::string("the game read ") + what + " after the end of the input stream");
    const auto found = static_cast<Op>(data_[pos_]);
    if (found != op)
        throw ReplayError(std::string("the game read ") + what + " where the replay holds record " +
                          std::to_string(static_cast<int>(found)) + " (byte " + std::to_string(pos_) + ")");
    ++pos_;
}

uint64_t StreamReader::ReadNow() {
    if (TakePredicted()) {
        if (!prediction_.now) throw ReplayError("the input stream predicts a clock it never gave");
        return *prediction_.now;
    }
    Expect(Op::Now, "the clock");
    prediction_.now = prediction_.now.value_or(0) + static_cast<uint64_t>(GetSigned());
    return *prediction_.now;
}

uint64_t StreamReader::ReadHighRes() {
    if (TakePredicted()) {
        if (!prediction_.highRes) throw ReplayError("the input stream predicts a fine clock it never gave");
        return ++*prediction_.highRes;
    }
    if (pos_ < data_.size() && static_cast<Op>(data_[pos_]) == Op::HighResRaw) {
        ++pos_;
        prediction_.highRes = GetVarint();
        return *prediction_.highRes;
    }
    Expect(Op::HighRes, "the fine clock");
    if (!prediction_.highRes) throw ReplayError("the input stream moves a fine clock it never gave");
    const int64_t ms = GetSigned();
    if (ms < -(int64_t{1} << 40) || ms > (int64_t{1} << 40))
        throw ReplayError("the input stream holds an impossible fine clock step");
    prediction_.highRes = *prediction_.highRes + 1 + static_cast<uint64_t>(ms * 1000);
    return *prediction_.highRes;
}

Directions StreamReader::ReadDirections() {
    if (TakePredicted()) {
        if (!prediction_.directions) throw ReplayError("the input stream predicts directions it never gave");
        return *prediction_.directions;
    }
    Expect(Op::Directions, "the directions");
    const uint64_t bits = GetVarint();
    if (bits > 15) throw ReplayError("the input stream holds impossible directions");
    prediction_.directions = BitsDirections(static_cast<uint8_t>(bits));
    return *prediction_.directions;
}

bool StreamReader::ReadFlag(Op op, std::optional<bool>& predicted, const char* what) {
    if (TakePredicted()) {
        if (!predicted) throw ReplayError(std::string("the input stream predicts ") + what + " it never gave");
        return *predicted;
    }
    Expect(op, what);
    const uint64_t v = GetVarint();
    if (v > 1) throw ReplayError(std::string("the input stream holds an impossible value for ") + what);
    predicted = v == 1;
    return *predicted;
}

WindowPlacement StreamReader::ReadPlacement() {
    if (TakePredicted()) {
        if (!prediction_.placement) throw ReplayError("the input stream predicts a window placement it never gave");
        return *prediction_.placement;
    }
    Expect(Op::Placement, "the window placement");
    WindowPlacement p;
    p.x = GetInt(-kMaxCoordinate, kMaxCoordinate, "window position");
    p.y = GetInt(-kMaxCoordinate, kMaxCoordinate, "window position");
    p.width = GetInt(0, kMaxCoordinate, "window size");
    p.height = GetInt(0, kMaxCoordinate, "window size");
    const uint64_t m = GetVarint();
    if (m > 1) throw ReplayError("the input stream holds an impossible window state");
    p.maximized = m == 1;
    prediction_.placement = p;
    return p;
}

}  // namespace kp::replay
