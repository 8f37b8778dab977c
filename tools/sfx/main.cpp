// kelpmoor-sfx: synthesises the game's sound effects from the recipes in
// assets/sounds/ and packs them into the wave library (Data/Sound.dxw).
//
//   kelpmoor-sfx --recipes DIR --out FILE [--wav-dir DIR] [--quiet]
//
// --wav-dir also writes each sound as a WAV file for listening and for
// measuring with sox.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/audio/WaveLibrary.h"
#include "tools/sfx/Synth.h"

namespace fs = std::filesystem;

namespace {

// Every sound is rendered at this rate, and the same value is stored as the library's sample rate
// and written into each WAV header, so all three agree.
constexpr int kRate = 44100;

// Writes the low `bytes` bytes of v least significant first, the little-endian order RIFF fields
// use; for example v = 0x1234 with bytes = 2 puts 0x34 and then 0x12.
void Put(std::ofstream& f, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) f.put(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Returns false if the file cannot be opened or if any write failed, because the stream's state is
// only tested at the end.
bool WriteWav(const fs::path& path, const std::vector<std::int16_t>& samples, int rate) {
    std::ofstream f(path, std::ios::binary);
    if (!f) return false;
    // Two bytes per 16-bit sample; for example, one second at 44100 Hz gives 88200 bytes.
    const std::uint32_t data = static_cast<std::uint32_t>(samples.size() * 2);
    f.write("RIFF", 4);
    // The RIFF size counts everything after this field: 4 bytes of "WAVE", 24 bytes of fmt chunk
    // and 8 bytes of data header, hence 36 plus the data.
    Put(f, 36 + data, 4);
    f.write("WAVEfmt ", 8);
    Put(f, 16, 4);
    Put(f, 1, 2);  // PCM
    Put(f, 1, 2);  // mono
    Put(f, static_cast<std::uint32_t>(rate), 4);
    // Byte rate and then block align follow from mono 16-bit samples: rate*2 bytes a second and 2
    // bytes a frame.
    Put(f, static_cast<std::uint32_t>(rate * 2), 4);
    Put(f, 2, 2);
    Put(f, 16, 2);
    f.write("data", 4);
    Put(f, data, 4);
    // Casting to unsigned keeps the two's-complement bits, so a negative sample such as -1 is
    // written as 0xFFFF.
    for (std::int16_t s : samples) Put(f, static_cast<std::uint16_t>(s), 2);
    return static_cast<bool>(f);
}

// Exit code 2 marks bad usage; every other failure returns 1.
int Usage() {
    std::cerr << "usage: kelpmoor-sfx --recipes DIR --out FILE [--wav-dir DIR] [--quiet]\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string recipes, outPath, wavDir;
    bool quiet = false;
    // A flag that takes a value uses the next argument only if one exists, so a flag left at the
    // end, like any unknown word, ends in Usage.
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--recipes" && i + 1 < argc) recipes = argv[++i];
        else if (a == "--out" && i + 1 < argc) outPath = argv[++i];
        else if (a == "--wav-dir" && i + 1 < argc) wavDir = argv[++i];
        else if (a == "--quiet") quiet = true;
        else return Usage();
    }
    if (recipes.empty() || outPath.empty()) return Usage();

    std::vector<fs::path> files;
    std::error_code ec;
    // With the error_code form, a missing or unreadable directory becomes a message and exit code
    // 1 rather than an exception.
    for (const auto& entry : fs::directory_iterator(recipes, ec))
        if (entry.is_regular_file() && entry.path().extension() == ".json") files.push_back(entry.path());
    if (ec) {
        std::cerr << recipes << ": " << ec.message() << '\n';
        return 1;
    }
    if (files.empty()) {
        std::cerr << recipes << ": no recipes (*.json)\n";
        return 1;
    }
    // Sorting makes the order of waves in the library independent of the directory listing order.
    std::sort(files.begin(), files.end());
    if (!wavDir.empty()) fs::create_directories(wavDir);

    kp::audio::WaveLibrary library;
    library.sampleRate = kRate;
    for (const fs::path& file : files) {
        const std::string name = file.stem().string();
        try {
            std::ifstream in(file);
            // Recipes may contain comments. A parse error throws and is reported below with the
            // file's path.
            const nlohmann::json recipe = nlohmann::json::parse(in, nullptr, true, /*ignore_comments=*/true);
            kp::sfx::RenderedSound sound = kp::sfx::RenderRecipe(recipe, kRate);
            if (recipe.contains("steady_start")) {
                const auto& st = recipe.at("steady_start");
                // The freq value defaults to 0 and ms to 10. A failed check is rethrown as a
                // RecipeError, so it is reported like any other recipe fault.
                const std::string fault = kp::sfx::CheckSteadyStart(sound.samples, kRate, st.value("freq", 0.0), st.value("ms", 10.0));
                if (!fault.empty()) throw kp::sfx::RecipeError("steady_start: " + fault);
            }
            int peak = 0;
            // Widening to int before abs keeps -32768 from overflowing.
            for (std::int16_t s : sound.samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
            if (!quiet)
                std::printf("%-12s %6.3f s  peak %6.1f dBFS  limit %u%s\n", name.c_str(),
                            static_cast<double>(sound.samples.size()) / kRate, 20 * std::log10(std::max(peak, 1) / 32767.0),
                            sound.copyLimit, sound.looping ? "  looping" : "");
            if (!wavDir.empty() && !WriteWav(fs::path(wavDir) / (name + ".wav"), sound.samples, kRate)) {
                std::cerr << wavDir << ": cannot write " << name << ".wav\n";
                return 1;
            }
            library.waves.push_back({name, std::move(sound.samples), sound.copyLimit, sound.looping});
        } catch (const std::exception& e) {
            std::cerr << file.string() << ": " << e.what() << '\n';
            return 1;
        }
    }
    std::string error;
    if (!kp::audio::WriteWaveLibrary(library, outPath, error)) {
        std::cerr << error << '\n';
        return 1;
    }
    if (!quiet) std::printf("wrote %zu waves to %s\n", library.waves.size(), outPath.c_str());
    return 0;
}
