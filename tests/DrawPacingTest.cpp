// Pictures are drawn only for the ticks a display can show; the world must
// not notice. The same walk through every screen, drawn every tick and drawn
// at a display's pace, must leave identical states after every stop and
// identical pictures wherever both drew the same tick.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/FramePacer.h"
#include "tests/ScreenTour.h"
#include "tests/SimHarness.h"

namespace kp::test {
namespace {

using Json = nlohmann::ordered_json;

TEST(FramePacer, DrawsAsManyTicksASecondAsTheDisplayRefreshesAndNeverMore) {
    struct Case { int hz, drawn; } cases[] = {
        {0, 100}, {24, 24}, {30, 30}, {50, 50}, {59, 59}, {60, 60}, {75, 75}, {100, 100}, {144, 100}, {240, 100},
    };
    for (const Case& c : cases) {
        FramePacer pacer;
        pacer.SetRefreshRate(c.hz);
        int drawn = 0, longestGap = 0, gap = 0;
        for (uint64_t t = 123450; t < 124450; t += 10) {
            const bool shown = pacer.Shown(t);
            drawn += shown;
            gap = shown ? 0 : gap + 1;
            longestGap = std::max(longestGap, gap);
        }
        EXPECT_EQ(drawn, c.drawn) << c.hz << " Hz";
        // A refresh never shows a picture older than it has to: at most the
        // ticks of one refresh period go undrawn in a row.
        if (c.hz > 0) {
            EXPECT_LE(longestGap * 10, 1000 / c.hz) << c.hz << " Hz";
        }
    }
}

struct Walked {
    std::vector<Json> dumps;
    std::vector<std::vector<uint32_t>> pictures;
    uint64_t drawn = 0;
};

// Walks the tour at `hz`. At each stop the paced walk ticks on until a tick
// was drawn and writes down how many extra ticks that took; the walk drawn
// every tick makes the same extra ticks, so both stop at the same moment.
Walked Walk(int hz, std::vector<int>& extraTicks, bool paced) {
    SimRun run;
    run.sim().Host().SetRefreshRate(hz);
    HeadlessPlatform& host = run.sim().Host();
    Walked w;
    const auto& tour = ScreenTour();
    for (size_t i = 0; i < tour.size(); ++i) {
        run.Run(tour[i].script);
        if (paced) {
            int extra = 0;
            for (; !host.LastFlipDrawn() && extra < 10; ++extra) run.Run("tick 1");
            extraTicks.push_back(extra);
        } else {
            run.Run("tick " + std::to_string(extraTicks.at(i)));
        }
        w.dumps.push_back(run.sim().Dump());
        // The kept replay's name holds the time of day, which two walks never share.
        w.dumps.back().erase("replay");
        EXPECT_EQ(w.dumps.back()["Screen"], tour[i].screen) << tour[i].name;
        w.pictures.emplace_back(host.BackBuffer().Pixels().begin(), host.BackBuffer().Pixels().end());
    }
    w.drawn = host.PicturesDrawn();
    return w;
}

// The first field in which two dumps differ, for a readable failure.
std::string FirstDifference(const Json& a, const Json& b) {
    for (auto it = a.begin(); it != a.end(); ++it)
        if (!b.contains(it.key()) || b[it.key()] != it.value())
            return it.key() + ": " + it.value().dump() + " against " + (b.contains(it.key()) ? b[it.key()].dump() : "nothing");
    return "(none)";
}

TEST(DrawPacing, DrawingOnlyTheShownTicksChangesNeitherTheGameNorWhatIsShown) {
    for (int hz : {60, 24}) {
        std::vector<int> extra;
        const Walked paced = Walk(hz, extra, true);
        const Walked every = Walk(0, extra, false);
        ASSERT_EQ(paced.dumps.size(), every.dumps.size());
        for (size_t i = 0; i < paced.dumps.size(); ++i) {
            const char* stop = ScreenTour()[i].name;
            EXPECT_LT(extra[i], 10) << stop << ": no drawn tick at " << hz << " Hz";
            EXPECT_TRUE(paced.dumps[i] == every.dumps[i])
                << stop << " at " << hz << " Hz: " << FirstDifference(paced.dumps[i], every.dumps[i]);
            // Each screen is drawn whole every time, so skipped ticks leave
            // no trace in the next drawn picture.
            size_t differing = 0;
            for (size_t p = 0; p < paced.pictures[i].size(); ++p) differing += paced.pictures[i][p] != every.pictures[i][p];
            EXPECT_EQ(differing, 0u) << stop << " at " << hz << " Hz";
        }
        // The walk really skipped drawing: about hz of every 100 ticks drawn.
        const double share = static_cast<double>(paced.drawn) / static_cast<double>(every.drawn);
        EXPECT_NEAR(share, hz / 100.0, 0.03) << hz << " Hz";
    }
}

}  // namespace
}  // namespace kp::test
