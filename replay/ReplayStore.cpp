/*
 * Saves encoded replays into a folder, named by their local time stamp and score. It lists the
 * files whose names parse back and prunes the folder after each save. Save encodes first, writes a
 * ".part" file and renames it into place, then calls Prune. Prune works only from List, so files
 * whose names do not parse are never deleted.
 */
#include "replay/ReplayStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string_view>
#include <cstdint>
#include <set>

namespace kp::replay {

namespace fs = std::filesystem;

namespace {

bool AllDigits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Reads a name of ours: kelpmoor-raid_DATE[-N]_score-SCORE.kpreplay.
bool ParseName(std::string_view name, std::string& stamp, int32_t& score) {
    constexpr std::string_view prefix = "kelpmoor-raid_", mid = "_score-", suffix = ".kpreplay";
    if (!name.starts_with(prefix) || !name.ends_with(suffix)) return false;
    name.remove_prefix(prefix.size());
    name.remove_suffix(suffix.size());
    // The last "_score-" is taken as the split, so a score that begins with a dash still parses:
    // "_score--5" reads as -5.
    const size_t at = name.rfind(mid);
    if (at == std::string_view::npos) return false;
    std::string_view date = name.substr(0, at), points = name.substr(at + mid.size());
    // The stamp is exactly 19 characters, or 19 followed by "-N" with digits, the sequence suffix
    // FileName adds when a name is taken.
    if (date.size() < 19 || (date.size() > 19 && (date[19] != '-' || !AllDigits(date.substr(20))))) return false;
    for (size_t i = 0; i < 19; ++i) {
        // Dashes sit at positions 4, 7, 13 and 16 and an underscore at 10, matching the strftime
        // layout in FileName; every other position must be a digit.
        const bool separator = i == 4 || i == 7 || i == 10 || i == 13 || i == 16;
        if (separator ? (date[i] != (i == 10 ? '_' : '-')) : !AllDigits(date.substr(i, 1))) return false;
    }
    const bool negative = points.starts_with('-');
    if (negative) points.remove_prefix(1);
    // At most ten digits keeps stoll from overflowing; the next check still rejects ten-digit
    // values such as 9999999999 that exceed int32.
    if (!AllDigits(points) || points.size() > 10) return false;
    const int64_t v = std::stoll(std::string(points));
    if (v > INT32_MAX) return false;
    score = static_cast<int32_t>(negative ? -v : v);
    // The stamp keeps any "-N" suffix, so two saves in the same second stay distinct.
    stamp = std::string(date);
    return true;
}

// Loops because write may take fewer bytes than asked; EINTR retries, and a return of 0 counts as
// failure so the loop cannot spin forever.
bool WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

std::string ReplayStore::FileName(const ReplayFile& replay, int sequence) {
    const std::time_t t = static_cast<std::time_t>(replay.recordedAt);
    std::tm local{};
    localtime_r(&t, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H-%M-%S", &local);
    // Appended piece by piece: GCC 12 at -O3 warns falsely about "-" + string.
    std::string name = "kelpmoor-raid_";
    name += stamp;
    // Sequence 0 adds nothing; sequence 3 puts "-3" between the time stamp and "_score-".
    if (sequence > 0) {
        name += '-';
        name += std::to_string(sequence);
    }
    name += "_score-";
    name += std::to_string(replay.end.score);
    name += kFileExtension;
    return name;
}

std::string ReplayStore::Save(const ReplayFile& replay, std::string& error, std::string* encoded) {
    std::string bytes;
    try {
        bytes = Encode(replay);
    } catch (const std::exception& e) {
        error = e.what();
        return {};
    }
    // The bytes are handed over before any disk step, so a caller gets them even when the folder
    // cannot be made or written.
    if (encoded) *encoded = bytes;
    std::error_code ec;
    fs::create_directories(folder_, ec);
    if (ec) {
        error = "cannot make " + folder_ + ": " + ec.message();
        return {};
    }
    std::string path;
    // Takes the first sequence, from 0 up to 99, whose name is not already in the folder.
    for (int sequence = 0; sequence < 100; ++sequence) {
        path = folder_ + "/" + FileName(replay, sequence);
        if (!fs::exists(path, ec)) break;
    }
    // Written beside its place and renamed, so a full disk leaves no half file.
    const std::string temp = path + ".part";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        error = "cannot write " + temp + ": " + std::strerror(errno);
        return {};
    }
    bool ok = WriteAll(fd, bytes);
    // Saved before close, which may change errno, so the message names the write's own failure.
    const int writeErrno = errno;
    if (::close(fd) != 0) ok = false;
    // When the write failed, the rename is skipped by short-circuit and the ".part" file is
    // removed.
    if (!ok || std::rename(temp.c_str(), path.c_str()) != 0) {
        error = "cannot write " + path + ": " + std::strerror(ok ? errno : writeErrno);
        std::remove(temp.c_str());
        return {};
    }
    Prune(path);
    return path;
}

std::vector<StoredReplay> ReplayStore::List() const {
    std::vector<StoredReplay> out;
    std::error_code ec;
    for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        StoredReplay r;
        if (!ParseName(name, r.stamp, r.score)) continue;
        r.path = it->path().string();
        out.push_back(std::move(r));
    }
    // The stamp fields are fixed-width and zero-padded, so comparing them as strings orders them
    // by time.
    std::sort(out.begin(), out.end(), [](const StoredReplay& a, const StoredReplay& b) { return a.stamp > b.stamp; });
    return out;
}

void ReplayStore::Prune(const std::string& keep) {
    std::vector<StoredReplay> all = List();
    std::set<std::string> kept = {keep};
    std::vector<StoredReplay> byScore = all;
    // The sort is stable over the newest-first list, so among equal scores the newer replays take
    // the best places.
    std::stable_sort(byScore.begin(), byScore.end(),
                     [](const StoredReplay& a, const StoredReplay& b) { return a.score > b.score; });
    // Up to kBestKept paths plus the one just saved survive, so at most eleven files remain.
    for (size_t i = 0; i < byScore.size() && i < kBestKept; ++i) kept.insert(byScore[i].path);
    for (const StoredReplay& r : all)
        if (!kept.count(r.path)) std::remove(r.path.c_str());
}

}  // namespace kp::replay
