#include "scores/SettingsFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <charconv>
#include <cstring>
#include <istream>
#include <sstream>

#include "scores/Base32Text.h"

namespace kp {

namespace {

std::string TrueFalse(bool on) { return on ? "true" : "false"; }

// Names and countries are typed from letters and digits; a control byte
// (a NUL from an unpadded line, say) means the line is not ours.
bool IsPlainText(std::string_view text) {
    for (char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7f) return false;
    }
    return true;
}

std::optional<int32_t> ParseScore(std::string_view text) {
    int32_t value = 0;
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || p != end) return std::nullopt;
    return value;
}

struct RawLine {
    std::string text;      // at most kMaxSettingsLineLength characters, without the line end
    bool present = false;  // the file reached this line
    bool damaged = false;  // over-long, or cut short by the byte budget
    bool unknown = false;  // the byte budget ran out before this line
};

std::array<RawLine, kSettingsLineCount> ReadRawLines(std::istream& in) {
    std::array<RawLine, kSettingsLineCount> lines{};
    std::streambuf* buf = in.rdbuf();
    size_t budget = kMaxSettingsReadBytes;
    bool atEnd = buf == nullptr;
    for (RawLine& line : lines) {
        if (atEnd) break;
        if (buf->sgetc() == std::char_traits<char>::eof()) break;
        line.present = true;
        // One character more than a line may hold, so that a CR ending a
        // line of full length is not taken for an over-long line.
        for (;;) {
            if (budget == 0) {
                line.damaged = true;
                atEnd = true;
                break;
            }
            const int c = buf->sbumpc();
            --budget;
            if (c == std::char_traits<char>::eof()) {
                atEnd = true;
                break;
            }
            if (c == '\n') break;
            if (line.text.size() <= kMaxSettingsLineLength)
                line.text.push_back(static_cast<char>(c));
            else
                line.damaged = true;
        }
        if (!line.text.empty() && line.text.back() == '\r') line.text.pop_back();
        if (line.text.size() > kMaxSettingsLineLength) {
            line.text.resize(kMaxSettingsLineLength);
            line.damaged = true;
        }
    }
    // Lines the budget never reached are unknown, not empty.
    if (budget == 0)
        for (RawLine& line : lines)
            if (!line.present) line.present = line.damaged = line.unknown = true;
    return lines;
}

}  // namespace

std::string PadWithPercent(std::string text) {
    while (text.size() % 5 != 0) text.push_back('%');
    return text;
}

std::string StripPercent(std::string text) {
    while (!text.empty() && text.back() == '%') text.pop_back();
    return text;
}

std::string FormatSettings(const SettingsSnapshot& s) {
    std::string out;
    auto line = [&out](std::string_view plain) {
        out += Base32TextEncode(plain);
        out += "\r\n";
    };
    // The flags go unpadded: the reader only ever tests for "false", whose
    // five bytes come back exactly.
    line(TrueFalse(s.fullScreen));
    line(TrueFalse(s.music));
    line(TrueFalse(s.sound));
    line(PadWithPercent(s.country));
    line(PadWithPercent(s.playerName));
    for (const SettingsRow& row : s.rows) {
        line(PadWithPercent(row.name));
        line(PadWithPercent(std::to_string(row.score)));
    }
    return out;
}

SettingsRead ReadSettings(std::istream& in) {
    const std::array<RawLine, kSettingsLineCount> raw = ReadRawLines(in);
    SettingsRead read;
    for (int i = 0; i < kSettingsLineCount; ++i) {
        const int number = i + 1;
        auto damaged = [&] { read.damagedLines.push_back(number); };
        // A flag only asks whether its line says "false", and the decoder
        // drops what is no symbol, so a damaged flag line still reads as far
        // as it was read. Every other damaged line is skipped.
        if (raw[i].damaged) {
            damaged();
            if (raw[i].unknown || number > 3) continue;
        }
        // A missing line reads as empty.
        const std::string decoded = Base32TextDecode(raw[i].text);
        if (number == 1) {
            read.switchToFullScreen = decoded != "false";
        } else if (number == 2) {
            read.musicOff = decoded == "false";
        } else if (number == 3) {
            read.soundOff = decoded == "false";
        } else if (number == 4 || number == 5) {
            std::string text = StripPercent(decoded);
            if (!IsPlainText(text)) {
                damaged();
                continue;
            }
            (number == 4 ? read.country : read.playerName) = std::move(text);
        } else {
            const size_t row = static_cast<size_t>(number - 6) / 2;
            if (decoded.empty()) continue;  // the row keeps what it has
            std::string text = StripPercent(decoded);
            if (number % 2 == 0) {
                if (!IsPlainText(text)) {
                    damaged();
                    continue;
                }
                read.names[row] = std::move(text);
            } else {
                const std::optional<int32_t> score = ParseScore(text);
                if (!score) {
                    damaged();
                    continue;
                }
                read.scores[row] = *score;
            }
        }
    }
    return read;
}

SettingsRead ReadSettings(std::string_view contents) {
    std::istringstream in{std::string(contents)};
    return ReadSettings(in);
}

namespace {

std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

// The kernel's protected-symlinks rule, which not every system turns on: in
// a folder that everyone may write to and that has the sticky bit (/tmp), a
// link is followed only when it belongs to whoever follows it or to the
// folder's owner. Anyone could have planted any other link there, pointing
// at a file of ours to have the save overwrite it.
bool MayFollow(const std::string& link, const struct stat& linkStat) {
    struct stat folder {};
    if (::stat(FolderOf(link).c_str(), &folder) != 0) return false;
    if ((folder.st_mode & (S_ISVTX | S_IWOTH)) != (S_ISVTX | S_IWOTH)) return true;
    return linkStat.st_uid == ::geteuid() || linkStat.st_uid == folder.st_uid;
}

// The file a path finally names: a player may keep Config.cfg as a link to a
// file elsewhere, and the save must go to that file, not replace the link.
// A link that points nowhere names the file it would create. Empty, with
// `error` set, for a loop of links or one that must not be followed.
std::string FollowLinks(std::string path, std::string& error) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        if (!MayFollow(path, st)) {
            error = "it is a symbolic link that another user owns in a folder everyone can write to";
            return {};
        }
        std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 0) + 256, '\0');
        const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        if (n <= 0 || static_cast<size_t>(n) >= target.size()) return path;
        target.resize(static_cast<size_t>(n));
        if (target.front() != '/') {
            const size_t slash = path.find_last_of('/');
            if (slash != std::string::npos) target = path.substr(0, slash + 1) + target;
        }
        path = std::move(target);
    }
    error = "it is a loop of symbolic links";
    return {};
}

}  // namespace

bool ReplaceFileContents(const std::string& linkOrPath, std::string_view contents, std::string& error) {
    const std::string path = FollowLinks(linkOrPath, error);
    if (path.empty()) return false;
    // The new file takes the old one's permissions; a first file is as
    // readable as any settings file.
    mode_t mode = 0644;
    if (struct stat old {}; ::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) mode = old.st_mode & 07777;
    std::string temp = path + ".XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) {
        error = std::string("cannot create a file beside it: ") + std::strerror(errno);
        return false;
    }
    auto fail = [&](const char* what) {
        error = std::string(what) + ": " + std::strerror(errno);
        return false;
    };
    bool ok = true;
    if (fchmod(fd, mode) != 0) ok = fail("cannot set its permissions");
    size_t done = 0;
    while (ok && done < contents.size()) {
        const ssize_t n = ::write(fd, contents.data() + done, contents.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            ok = fail("cannot write it");
            break;
        }
        done += static_cast<size_t>(n);
    }
    if (ok && ::fsync(fd) != 0) ok = fail("cannot flush it to disk");
    if (::close(fd) != 0 && ok) ok = fail("cannot close it");
    if (ok && std::rename(temp.c_str(), path.c_str()) != 0) ok = fail("cannot put it in place");
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    // Make the rename itself survive a crash; a failure here loses nothing
    // that a later save will not write again.
    const int dirFd = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

}  // namespace kp
