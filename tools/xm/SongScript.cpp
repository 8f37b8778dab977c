/*
 * Reads the song text one line at a time, collecting instruments into a name-to-index map,
 * patterns as raw channel lines, and order entries as pattern names. Nothing is placed in pattern
 * cells until every line has been read; then each channel line is expanded and filled into a
 * pattern of the final row count, and each order name becomes a pattern index. Every error is
 * thrown as XmError prefixed with "source:line" (or just "source" for whole-song checks).
 */
#include "tools/xm/SongScript.h"

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <vector>

#include "tools/xm/Voices.h"

namespace kp::xm {

namespace {

std::vector<std::string> Split(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// The whole string must be consumed, so "3x" (used 1 of 2 characters) is rejected rather than read
// as 3; stoi's own exceptions are swallowed and replaced by the one XmError below.
int ToInt(const std::string& s, const std::string& where) {
    try {
        std::size_t used = 0;
        const int v = std::stoi(s, &used);
        if (used == s.size()) return v;
    } catch (const std::exception&) {
    }
    throw XmError(where + ": '" + s + "' is not a whole number");
}

// Same full-consumption rule as ToInt, so "0.5s" is rejected.
double ToDouble(const std::string& s, const std::string& where) {
    try {
        std::size_t used = 0;
        const double v = std::stod(s, &used);
        if (used == s.size()) return v;
    } catch (const std::exception&) {
    }
    throw XmError(where + ": '" + s + "' is not a number");
}

// One channel's notes in one pattern; `step` is the row gap between successive tokens and `where`
// keeps the source position for errors raised later by Fill.
struct ChannelLine {
    int channel = 0;  // 0-based
    std::string instrument;
    int step = 1;
    std::vector<std::string> tokens;
    std::string where;
};

struct PatternText {
    std::string name;
    std::vector<ChannelLine> lines;
};

// Expands "[ a b ]*3" groups (which may nest) into plain tokens.
std::vector<std::string> Expand(const std::vector<std::string>& tokens, const std::string& where) {
    // The bottom entry collects the output and each "[" opens a new group on top; so "[ a [ b ]*2
    // ]*2 c" gives "a b b a b b c". A "|" token is dropped.
    std::vector<std::vector<std::string>> stack(1);
    for (const std::string& t : tokens) {
        if (t == "[") {
            stack.emplace_back();
        } else if (t.rfind("]", 0) == 0) {
            if (stack.size() < 2) throw XmError(where + ": ']' without '['");
            int times = 1;
            if (t.size() > 1) {
                if (t[1] != '*') throw XmError(where + ": write a repeat as ]*N");
                times = ToInt(t.substr(2), where);
                if (times < 1 || times > 256) throw XmError(where + ": repeat count must be 1..256");
            }
            std::vector<std::string> group = std::move(stack.back());
            stack.pop_back();
            // The closed group is appended `times` times to the enclosing group, so nesting
            // multiplies the counts.
            for (int i = 0; i < times; ++i) stack.back().insert(stack.back().end(), group.begin(), group.end());
        } else if (t != "|") {
            stack.back().push_back(t);
        }
    }
    if (stack.size() != 1) throw XmError(where + ": '[' without ']'");
    return stack.front();
}

// Token k lands on row k*step, so the size check is tokens times step against pattern rows: 16
// tokens of step 4 fill exactly 64 rows.
void Fill(Pattern& pattern, const ChannelLine& line, const std::map<std::string, int>& instruments) {
    const std::vector<std::string> tokens = Expand(line.tokens, line.where);
    if (static_cast<int>(tokens.size()) * line.step > pattern.rows)
        throw XmError(line.where + ": " + std::to_string(tokens.size()) + " steps of " + std::to_string(line.step) +
                      " rows do not fit in " + std::to_string(pattern.rows) + " rows");
    int row = 0;
    for (const std::string& token : tokens) {
        // The cell is taken before the row advances, so "." still uses up its step and just leaves
        // the cell untouched.
        Cell& cell = pattern.At(row, line.channel);
        row += line.step;
        if (token == ".") continue;
        if (token == "-") {
            cell.note = kNoteOff;
            continue;
        }
        // A token is NOTE[@volume][/instrument][~]; the instrument suffix
        // plays one note on another instrument (a crash on the hi-hat
        // channel), "~" glides to the note from the one sounding instead of
        // striking it again (a pad changing chord without a gap).
        std::string body = token;
        // Suffixes are stripped from the end in this order, "~", then "/instrument", then
        // "@volume", so a full token is written as "C4@32/crash~". A lone "~" is not treated as
        // legato.
        const bool legato = body.size() > 1 && body.back() == '~';
        if (legato) body.pop_back();
        // at() cannot miss here because ParseSong refuses a channel line whose instrument is not
        // already defined.
        int instrument = instruments.at(line.instrument);
        const auto slash = body.find('/');
        if (slash != std::string::npos) {
            auto it = instruments.find(body.substr(slash + 1));
            if (it == instruments.end()) throw XmError(line.where + ": no instrument '" + body.substr(slash + 1) + "' above");
            instrument = it->second;
            body.resize(slash);
        }
        int volume = -1;
        const auto at = body.find('@');
        if (at != std::string::npos) {
            volume = ToInt(body.substr(at + 1), line.where);
            body.resize(at);
            if (volume < 0 || volume > 64) throw XmError(line.where + ": volume must be 0..64 in '" + token + "'");
        }
        // "x" is shorthand for C4; any other body must be a note name that ParseNote accepts, as a
        // result of 0 means rejection.
        const int note = body == "x" ? ParseNote("C4") : ParseNote(body);
        if (note == 0) throw XmError(line.where + ": '" + token + "' is not a note");
        cell.note = static_cast<std::uint8_t>(note);
        if (legato) {
            cell.effect = 0x03;  // tone portamento; an instrument number would restart the envelope
            cell.param = 0x40;
        } else {
            cell.instrument = static_cast<std::uint8_t>(instrument);
        }
        // The volume is stored offset by 0x10, so "@32" writes 0x30 and "@0" writes 0x10; with no
        // "@" the volume column stays as it was.
        if (volume >= 0) cell.volume = static_cast<std::uint8_t>(0x10 + volume);
    }
}

}  // namespace

// Rows default to 64, but the value from the last "rows" line is the one every pattern is built
// with, while each step check uses the value in force at that channel line.
Module ParseSong(const std::string& text, const std::string& source) {
    Module module;
    int rows = 64;
    std::map<std::string, int> instruments;  // name -> 1-based index
    std::vector<PatternText> patterns;
    std::vector<std::string> orderNames;
    // Points at the channel line just written so that "+" lines can extend it; every other kind of
    // line clears it.
    ChannelLine* last = nullptr;
    // Cleared by each "pattern" line, so lines copied with "from" don't count as written here.
    std::set<int> ownChannels;  // channels written in the current pattern itself

    std::istringstream in(text);
    std::string raw;
    int lineNo = 0;
    while (std::getline(in, raw)) {
        ++lineNo;
        const std::string where = source + ":" + std::to_string(lineNo);
        // A comment starts with '#' at the start of a word; inside a word
        // it is a sharp (F#4).
        std::vector<std::string> w = Split(raw);
        // Split never yields an empty word, so word[0] is safe; everything from the first '#' word
        // onward is dropped.
        w.erase(std::find_if(w.begin(), w.end(), [](const std::string& word) { return word[0] == '#'; }), w.end());
        if (w.empty()) continue;
        const std::string& key = w[0];
        // The count includes the keyword itself, so need(2) means exactly one value.
        auto need = [&](std::size_t n) {
            if (w.size() != n) throw XmError(where + ": '" + key + "' takes " + std::to_string(n - 1) + " value(s)");
        };
        // Continuation tokens are appended unexpanded; brackets may therefore open on one line and
        // close on a "+" line, since Expand sees them all together.
        if (key == "+") {
            if (!last) throw XmError(where + ": '+' continues a channel line, but there is none above");
            last->tokens.insert(last->tokens.end(), w.begin() + 1, w.end());
            continue;
        }
        last = nullptr;
        if (key == "title") {
            for (std::size_t i = 1; i < w.size(); ++i) module.name += (i > 1 ? " " : "") + w[i];
        } else if (key == "bpm") {
            need(2);
            // Out-of-range values are clamped, not refused: "bpm 300" gives 255.
            module.bpm = static_cast<std::uint16_t>(std::clamp(ToInt(w[1], where), 32, 255));
        } else if (key == "speed") {
            need(2);
            module.speed = static_cast<std::uint16_t>(std::clamp(ToInt(w[1], where), 1, 31));
        } else if (key == "rows") {
            need(2);
            rows = ToInt(w[1], where);
            if (rows < 1 || rows > 256) throw XmError(where + ": rows must be 1..256");
        } else if (key == "restart") {
            need(2);
            // A negative restart becomes 0; whether it is within the order list is checked only
            // after all orders are known.
            module.restart = static_cast<std::uint16_t>(std::max(0, ToInt(w[1], where)));
        } else if (key == "channels") {
            need(2);
            // Channel lines are checked against the channel count in force when they are read, so
            // "channels" has to come before them.
            module.channels = ToInt(w[1], where);
            if (module.channels < 1 || module.channels > 32) throw XmError(where + ": channels must be 1..32");
        } else if (key == "instrument") {
            if (w.size() < 3) throw XmError(where + ": instrument NAME VOICE [key=value ...]");
            if (instruments.count(w[1])) throw XmError(where + ": instrument '" + w[1] + "' defined twice");
            VoiceParams params;
            for (std::size_t i = 3; i < w.size(); ++i) {
                const auto eq = w[i].find('=');
                if (eq == std::string::npos) throw XmError(where + ": expected key=value, got '" + w[i] + "'");
                params[w[i].substr(0, eq)] = ToDouble(w[i].substr(eq + 1), where);
            }
            try {
                module.instruments.push_back(MakeVoice(w[2], w[1], params));
            } catch (const XmError& e) {
                throw XmError(where + ": " + e.what());
            }
            // The index is the size after the push, so the first instrument is 1, matching the
            // 1-based numbers Fill writes into cells.
            instruments[w[1]] = static_cast<int>(module.instruments.size());
        } else if (key == "pattern") {
            if (w.size() != 2 && !(w.size() == 4 && w[2] == "from"))
                throw XmError(where + ": pattern NAME [from OTHER]");
            for (const PatternText& p : patterns)
                if (p.name == w[1]) throw XmError(where + ": pattern '" + w[1] + "' defined twice");
            PatternText p;
            p.name = w[1];
            if (w.size() == 4) {
                auto it = std::find_if(patterns.begin(), patterns.end(), [&](const PatternText& q) { return q.name == w[3]; });
                if (it == patterns.end()) throw XmError(where + ": no pattern '" + w[3] + "' above to copy from");
                // The copy takes the source pattern's lines as they are now; the source is already
                // complete because channel lines only ever go to the newest pattern.
                p.lines = it->lines;
            }
            patterns.push_back(std::move(p));
            ownChannels.clear();
        } else if (key == "order") {
            orderNames.insert(orderNames.end(), w.begin() + 1, w.end());
        } else if (std::all_of(key.begin(), key.end(), ::isdigit)) {
            if (patterns.empty()) throw XmError(where + ": a channel line must follow 'pattern NAME'");
            if (w.size() < 4 || w[3] != ":") throw XmError(where + ": expected CHANNEL INSTRUMENT STEP : notes...");
            ChannelLine line;
            // Channels are 1-based in the text and 0-based in ChannelLine.
            line.channel = ToInt(key, where) - 1;
            if (line.channel < 0 || line.channel >= module.channels)
                throw XmError(where + ": channel " + key + " is outside 1.." + std::to_string(module.channels));
            line.instrument = w[1];
            if (!instruments.count(line.instrument)) throw XmError(where + ": no instrument '" + line.instrument + "' above");
            line.step = ToInt(w[2], where);
            if (line.step < 1 || line.step > rows) throw XmError(where + ": step must be 1..rows");
            line.tokens.assign(w.begin() + 4, w.end());
            line.where = where;
            auto& lines = patterns.back().lines;
            // In a pattern copied "from" another, a channel line replaces
            // the copied one for that channel.
            if (!ownChannels.insert(line.channel).second)
                throw XmError(where + ": channel " + key + " appears twice in this pattern");
            auto same = std::find_if(lines.begin(), lines.end(), [&](const ChannelLine& l) { return l.channel == line.channel; });
            if (same != lines.end()) {
                *same = line;
                last = &*same;
            } else {
                lines.push_back(line);
                last = &lines.back();
            }
        } else {
            throw XmError(where + ": unknown word '" + key + "'");
        }
    }

    // These checks run once the whole text has been read, so they report the source without a line
    // number.
    if (patterns.empty()) throw XmError(source + ": no patterns");
    if (orderNames.empty()) throw XmError(source + ": no order");
    if (patterns.size() > 256 || orderNames.size() > 256) throw XmError(source + ": too many patterns or orders");
    for (const PatternText& p : patterns) {
        Pattern pattern(rows, module.channels);
        // Fill runs here, after parsing, and reports note errors with the `where` saved on each
        // channel line.
        for (const ChannelLine& line : p.lines) Fill(pattern, line, instruments);
        module.patterns.push_back(std::move(pattern));
    }
    for (const std::string& name : orderNames) {
        auto it = std::find_if(patterns.begin(), patterns.end(), [&](const PatternText& p) { return p.name == name; });
        if (it == patterns.end()) throw XmError(source + ": order names unknown pattern '" + name + "'");
        // At most 256 patterns are allowed, so the index is at most 255 and fits in a byte.
        module.orders.push_back(static_cast<std::uint8_t>(it - patterns.begin()));
    }
    // A restart position must name an existing order entry; with three orders, restart may be 0, 1
    // or 2.
    if (module.restart >= module.orders.size()) throw XmError(source + ": restart position is past the last order");
    return module;
}

}  // namespace kp::xm
