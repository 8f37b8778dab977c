// The asset builders refuse wrong recipes and scores with a message that
// says where, instead of quietly making a different sound.
#include <gtest/gtest.h>

#include "tools/sfx/Synth.h"
#include "tools/xm/SongScript.h"

namespace kp {
namespace {

// A recipe that must be refused: a test name, the JSON text, and a phrase the error message must
// contain.
struct RecipeCase {
    const char* what;
    const char* json;
    const char* fault;
};

class BadRecipe : public testing::TestWithParam<RecipeCase> {};

TEST_P(BadRecipe, IsRefusedNamingTheKey) {
    const auto recipe = nlohmann::json::parse(GetParam().json);
    try {
        sfx::RenderRecipe(recipe, 44100);
        // Reaching FAIL means RenderRecipe returned instead of throwing; an exception of another
        // type escapes the catch and also fails the test.
        FAIL() << "accepted";
    } catch (const sfx::RecipeError& e) {
        EXPECT_NE(std::string(e.what()).find(GetParam().fault), std::string::npos) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, BadRecipe,
    testing::Values(
        RecipeCase{"no_length", R"({"layers": [{"wave": "sine"}]})", "length"},
        RecipeCase{"misspelt_key", R"({"length": 0.1, "lenght": 1, "layers": [{"wave": "sine"}]})", "unknown key 'lenght'"},
        RecipeCase{"misspelt_layer_key", R"({"length": 0.1, "layers": [{"wave": "sine", "frq": 3}]})", "layers[0]: unknown key 'frq'"},
        RecipeCase{"unknown_wave", R"({"length": 0.1, "layers": [{"wave": "kazoo"}]})", "unknown wave 'kazoo'"},
        RecipeCase{"no_layers", R"({"length": 0.1, "layers": []})", "layers"},
        RecipeCase{"limit_range", R"({"length": 0.1, "limit": 99, "layers": [{"wave": "sine"}]})", "sound.limit"},
        RecipeCase{"backwards_envelope", R"({"length": 0.1, "layers": [{"wave": "sine", "amp": [[0.05, 1], [0.01, 0]]}]})", "backwards"},
        RecipeCase{"silent", R"({"length": 0.1, "layers": [{"wave": "sine", "amp": 0}]})", "silence"}),
    [](const testing::TestParamInfo<RecipeCase>& info) { return std::string(info.param.what); });

TEST(Recipe, RendersItsLengthAndPeakAndEndsOnSilence) {
    const auto recipe = nlohmann::json::parse(
        R"({"length": 0.2, "limit": 2, "peak_db": -6, "layers": [{"wave": "saw", "freq": [[0, 200], [0.2, 400]]}]})");
    // 0.2 s at 44100 Hz is 8820 samples, and -6 dB is 10^(-6/20), about 0.5012 of full scale, so
    // the peak should be within 40 of about 16423.
    const sfx::RenderedSound s = sfx::RenderRecipe(recipe, 44100);
    EXPECT_EQ(s.samples.size(), 8820u);
    EXPECT_EQ(s.copyLimit, 2);
    int peak = 0;
    for (std::int16_t v : s.samples) peak = std::max(peak, std::abs(static_cast<int>(v)));
    EXPECT_NEAR(peak, 32767 * 0.5012, 40);
    EXPECT_EQ(s.samples.back(), 0);
}

struct ScoreCase {
    const char* what;
    const char* score;
    const char* fault;
};

class BadScore : public testing::TestWithParam<ScoreCase> {};

constexpr const char* kHead = "rows 16\nchannels 2\ninstrument b softbass\n";

TEST_P(BadScore, IsRefusedWithTheLine) {
    try {
        xm::ParseSong(std::string(kHead) + GetParam().score, "t.song");
        FAIL() << "accepted";
    } catch (const xm::XmError& e) {
        EXPECT_NE(std::string(e.what()).find(GetParam().fault), std::string::npos) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, BadScore,
    testing::Values(ScoreCase{"too_long", "pattern a\n 1 b 4 : C4 C4 C4 C4 C4\norder a\n", "t.song:5: 5 steps of 4 rows do not fit"},
                    ScoreCase{"bad_note", "pattern a\n 1 b 4 : H4\norder a\n", "t.song:5: 'H4' is not a note"},
                    ScoreCase{"unknown_instrument", "pattern a\n 1 piano 4 : C4\norder a\n", "no instrument 'piano'"},
                    ScoreCase{"channel_range", "pattern a\n 3 b 4 : C4\norder a\n", "channel 3 is outside"},
                    ScoreCase{"channel_twice", "pattern a\n 1 b 4 : C4\n 1 b 4 : D4\norder a\n", "appears twice"},
                    ScoreCase{"unknown_order", "pattern a\n 1 b 4 : C4\norder a z\n", "unknown pattern 'z'"},
                    ScoreCase{"restart_past_end", "restart 3\npattern a\n 1 b 4 : C4\norder a\n", "restart position"},
                    ScoreCase{"unknown_voice", "instrument k kazoo\n", "unknown voice 'kazoo'"},
                    ScoreCase{"unbalanced", "pattern a\n 1 b 4 : [ C4 . \norder a\n", "'[' without ']'"}),
    [](const testing::TestParamInfo<ScoreCase>& info) { return std::string(info.param.what); });

TEST(Score, WritesNotesRepeatsLegatoAndCopiedPatterns) {
    // In channel 1 with 4-row steps, [ C4 . ]*2 puts C4 at rows 0 and 8 and nothing at row 4.
    // Channel 2 with 8-row steps puts E4 at volume 20 on row 0 and a glide to G4 on row 8.
    const xm::Module m = xm::ParseSong(std::string(kHead) +
                                           "pattern a\n 1 b 4 : [ C4 . ]*2\n 2 b 8 : E4@20 G4~\n"
                                           "pattern c from a\n 2 b 16 : -\norder a c a\n",
                                       "t.song");
    ASSERT_EQ(m.patterns.size(), 2u);
    // Patterns are indexed in the order they are defined, so order a c a becomes 0, 1, 0.
    EXPECT_EQ(m.orders, (std::vector<std::uint8_t>{0, 1, 0}));
    const xm::Pattern& a = m.patterns[0];
    EXPECT_EQ(a.At(0, 0).note, xm::ParseNote("C4"));
    EXPECT_EQ(a.At(8, 0).note, xm::ParseNote("C4"));
    EXPECT_EQ(a.At(4, 0).note, 0);
    // 0x10 + n is the set-volume form of the XM volume column.
    EXPECT_EQ(a.At(0, 1).volume, 0x10 + 20);
    EXPECT_EQ(a.At(8, 1).effect, 0x03);   // glide
    EXPECT_EQ(a.At(8, 1).instrument, 0);  // without restarting the envelope
    EXPECT_EQ(m.patterns[1].At(0, 0).note, xm::ParseNote("C4"));  // copied
    // Pattern c starts as a copy of a, and its own channel 2 line replaces that channel with a
    // note-off.
    EXPECT_EQ(m.patterns[1].At(0, 1).note, xm::kNoteOff);         // replaced
}

}  // namespace
}  // namespace kp
