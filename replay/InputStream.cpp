/*
 * Encodes and decodes the replay input stream. StreamWriter writes each call and each read as a
 * one-byte record kind followed by base-128 varints, with signed values zigzag-mapped first, and
 * StreamReader walks the same bytes back, bounding every value. Both sides keep the last value of
 * each read kind; a read equal to it is only counted into a pending Same run, and consecutive Pass
 * stretches are summed into one record. The writer closes pending runs before writing anything
 * else, and the reader refuses a call while predicted reads are left, so reads and calls come back
 * in their recorded order.
 */
#include "replay/InputStream.h"

#include <limits>

namespace kp::replay {

namespace {

// Up=1, down=2, left=4, right=8, so up and right give 9; BitsDirections is the inverse, and the
// reader rejects anything above 15.
uint8_t DirectionBits(Directions d) {
    return static_cast<uint8_t>((d.up ? 1 : 0) | (d.down ? 2 : 0) | (d.left ? 4 : 0) | (d.right ? 8 : 0));
}

Directions BitsDirections(uint8_t b) { return Directions{(b & 1) != 0, (b & 2) != 0, (b & 4) != 0, (b & 8) != 0}; }

bool SamePlacement(const WindowPlacement& a, const WindowPlacement& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height && a.maximized == b.maximized;
}

// A stream longer than this many predicted reads in one run is not one we wrote.
constexpr uint64_t kMaxRun = 1u << 30;
// Pointer and window coordinates must lie within ±1,048,576; window sizes must also be
// non-negative.
constexpr int64_t kMaxCoordinate = 1 << 20;
// No stretch of time is longer than the longest game a replay may hold.
constexpr uint64_t kMaxPeriods = 3 * 60 * 60 * 100;

}  // namespace

// Values of different alternatives never match; directions compare by their bits and placements
// field by field, so writer and reader agree on exactly when a Same run may absorb a read.
bool SameRead(const ReadValue& a, const ReadValue& b) {
    if (a.index() != b.index()) return false;
    if (const auto* d = std::get_if<Directions>(&a)) return DirectionBits(*d) == DirectionBits(std::get<Directions>(b));
    if (const auto* p = std::get_if<WindowPlacement>(&a)) return SamePlacement(*p, std::get<WindowPlacement>(b));
    if (const auto* f = std::get_if<bool>(&a)) return *f == std::get<bool>(b);
    return std::get<uint64_t>(a) == std::get<uint64_t>(b);
}

// ---- writer

void StreamWriter::PutVarint(uint64_t v) {
    // Low seven bits first, with the top bit set on every byte but the last: 300 becomes 0xAC
    // 0x02, and any value below 128 is one byte.
    while (v >= 0x80) {
        bytes_.push_back(static_cast<char>((v & 0x7F) | 0x80));
        v >>= 7;
    }
    bytes_.push_back(static_cast<char>(v));
}

void StreamWriter::PutSigned(int64_t v) {
    // Zigzag: 0→0, -1→1, 1→2, -2→3; v >> 63 is all ones for a negative v and flips the shifted
    // bits, so small negatives stay short.
    PutVarint((static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63));
}

// Returns early on an empty run, so a Same record never holds zero, which the reader refuses.
void StreamWriter::Flush() {
    if (same_ == 0) return;
    PutOp(Op::Same);
    PutVarint(same_);
    same_ = 0;
}

// Written before any other record, so the summed stretch keeps its place ahead of the reads and
// calls that followed it.
void StreamWriter::FlushPass() {
    if (pass_ == 0) return;
    PutOp(Op::Pass);
    PutVarint(pass_);
    pass_ = 0;
}

// Any pending Pass came before this read, so it is written before the read joins the run.
void StreamWriter::Predicted() {
    FlushPass();
    ++same_;
}

// The run counts live only in same_ and pass_, so they must be written out before the bytes are
// complete. At most one of them is nonzero, since Predicted and WriteCall each flush the other
// first. Later writes start fresh runs, and the reader accepts Same records back to back.
const std::string& StreamWriter::Bytes() {
    FlushPass();
    Flush();
    return bytes_;
}

void StreamWriter::WriteCall(const Call& call) {
    // Reads belong to the call before this one, so their run closes here. NextCall relies on this
    // when it insists that no predicted reads are left. Pass, Pass, Tick writes one Pass record
    // holding the sum, then the Tick.
    Flush();
    if (call.kind == Call::Pass) {
        pass_ += static_cast<uint64_t>(call.value);
        return;
    }
    FlushPass();
    if (call.kind == Call::Tick) {
        PutOp(Op::Tick);
        PutVarint(static_cast<uint64_t>(call.value));
        return;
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
            } else if constexpr (std::is_same_v<T, ev::Challenge>) {
                PutOp(Op::Challenge);
                // Cut to kMaxChallengeText so the reader's length bound accepts what this writer
                // emits; the length comes before the raw bytes.
                const std::string_view text = e.Text().substr(0, kMaxChallengeText);
                PutVarint(text.size());
                bytes_.append(text);
            }
        },
        call.event);
}

// The first read of each kind is always written in full, since it has no prediction yet. A value
// that differs gets its kind's byte from kPlatformReads and becomes the new prediction.
void StreamWriter::Read(ReadKind kind, const ReadValue& v) {
    std::optional<ReadValue>& predicted = predicted_[static_cast<int>(kind)];
    if (predicted && SameRead(*predicted, v)) return Predicted();
    FlushPass();
    Flush();
    bytes_.push_back(static_cast<char>(EntryOf(kind).op));
    if (const auto* d = std::get_if<Directions>(&v)) {
        PutVarint(DirectionBits(*d));
    } else if (const auto* p = std::get_if<WindowPlacement>(&v)) {
        PutSigned(p->x);
        PutSigned(p->y);
        PutSigned(p->width);
        PutSigned(p->height);
        PutVarint(p->maximized ? 1 : 0);
    } else if (const auto* f = std::get_if<bool>(&v)) {
        PutVarint(*f ? 1 : 0);
    } else {
        PutVarint(std::get<uint64_t>(v));
    }
    predicted = v;
}

// ---- reader

uint8_t StreamReader::GetByte() {
    if (pos_ >= data_.size()) throw ReplayError("the input stream ends inside a record");
    return static_cast<uint8_t>(data_[pos_++]);
}

uint64_t StreamReader::GetVarint() {
    uint64_t v = 0;
    // Shifts 0 to 63 allow at most ten bytes; if the continuation bit is still set after that, it
    // throws.
    for (int shift = 0; shift < 64; shift += 7) {
        const uint8_t b = GetByte();
        v |= static_cast<uint64_t>(b & 0x7F) << shift;
        if ((b & 0x80) == 0) return v;
    }
    throw ReplayError("the input stream holds a number too long to be one");
}

int64_t StreamReader::GetSigned() {
    const uint64_t z = GetVarint();
    // Inverse of PutSigned: z=3 gives 1 ^ -1 = -2, z=2 gives 1.
    return static_cast<int64_t>(z >> 1) ^ -static_cast<int64_t>(z & 1);
}

int StreamReader::GetInt(int64_t lo, int64_t hi, const char* what) {
    const int64_t v = GetSigned();
    if (v < lo || v > hi) throw ReplayError(std::string("the input stream holds an impossible ") + what);
    return static_cast<int>(v);
}

Call StreamReader::NextCall() {
    // A call may follow only once every predicted read of the previous call has been taken, that
    // is, once the game read exactly what was recorded.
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
        case Op::Pass:
            call.kind = op == Op::Tick ? Call::Tick : Call::Pass;
            call.value = unsignedInt(kMaxPeriods, "length of time");
            // A Tick or Pass must last at least one period, so the value lies in 1..1,080,000.
            if (call.value < 1) throw ReplayError("the input stream holds an impossible length of time");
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
        case Op::Challenge: {
            const uint64_t n = GetVarint();
            if (n > kMaxChallengeText) throw ReplayError("the input stream holds a challenge too long to be one");
            // Checked against the bytes left after the length, so a record cut short throws
            // instead of substr returning fewer bytes.
            if (n > data_.size() - pos_) throw ReplayError("the input stream ends inside a record");
            call.event = ev::Challenge::Of(data_.substr(pos_, n));
            pos_ += n;
            break;
        }
        // Any other byte, including Same and the read kinds, is not a call; pos_ - 1 is the offset
        // of that kind byte.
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
        // Flush never writes a zero count, and kMaxRun caps how many reads one record can stand
        // for.
        if (same_ == 0 || same_ > kMaxRun) throw ReplayError("the input stream holds an impossible run of reads");
    }
    if (same_ == 0) return false;
    --same_;
    return true;
}

// Serves the read from the open Same run when there is one. Otherwise the next byte must be
// exactly this kind's record, and its value is range-checked by entry.type (0 bool, 1 direction
// bits, 2 placement, otherwise a raw varint) before it becomes the prediction.
ReadValue StreamReader::Read(ReadKind kind) {
    const ReadEntry& entry = EntryOf(kind);
    std::optional<ReadValue>& predicted = predicted_[static_cast<int>(kind)];
    if (TakePredicted()) {
        // The writer always writes a kind's first read in full, so a run covering a kind with no
        // prediction cannot come from it.
        if (!predicted) throw ReplayError(std::string("the input stream predicts ") + entry.what + " it never gave");
        return *predicted;
    }
    if (pos_ >= data_.size())
        throw ReplayError(std::string("the game read ") + entry.what + " after the end of the input stream");
    const auto found = static_cast<uint8_t>(data_[pos_]);
    if (found != entry.op)
        throw ReplayError(std::string("the game read ") + entry.what + " where the replay holds record " +
                          std::to_string(found) + " (byte " + std::to_string(pos_) + ")");
    ++pos_;
    auto impossible = [&] { return ReplayError(std::string("the input stream holds an impossible value for ") + entry.what); };
    switch (entry.type) {
        case 0: {
            const uint64_t v = GetVarint();
            if (v > 1) throw impossible();
            predicted = v == 1;
            break;
        }
        case 1: {
            const uint64_t bits = GetVarint();
            if (bits > 15) throw impossible();
            predicted = BitsDirections(static_cast<uint8_t>(bits));
            break;
        }
        case 2: {
            WindowPlacement p;
            p.x = GetInt(-kMaxCoordinate, kMaxCoordinate, "window position");
            p.y = GetInt(-kMaxCoordinate, kMaxCoordinate, "window position");
            p.width = GetInt(0, kMaxCoordinate, "window size");
            p.height = GetInt(0, kMaxCoordinate, "window size");
            const uint64_t m = GetVarint();
            if (m > 1) throw impossible();
            p.maximized = m == 1;
            predicted = p;
            break;
        }
        default: predicted = GetVarint(); break;
    }
    return *predicted;
}

}  // namespace kp::replay
