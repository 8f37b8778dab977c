/*
 * Plays the game by itself during unattended runs. Each tick, Survey lists the live, colliding
 * sprites that matter, each with an estimate of how many pixels a tick it closes on the submarine.
 * ChooseHeight then scores every candidate height by how soon dangers and wanted things will
 * arrive. Decide turns the chosen height, plus a horizontal target during a boss fight, into held
 * directions. It also queues Ctrl when guns are mounted, no bullet is in flight and a target
 * crosses the shot's band. On screen 2 it only presses Enter.
 */
#include "tools/sim/Pilot.h"

#include <algorithm>
#include <cmath>

#include "enemies/Boss.h"
#include "enemies/Fish.h"
#include "enemies/SeaFloor.h"
#include "platform/KeyCodes.h"
#include "world/Car.h"
#include "world/Pickups.h"

namespace kp {

namespace {

// The submarine's box in pixels and the range of heights ChooseHeight may choose from.
constexpr double kCarW = 64, kCarH = 38;
constexpr double kTop = 70, kBottom = 520;

struct Thing {
    double x, y, w, h;
    double closing;  // pixels a tick it comes nearer the submarine
    bool wanted;     // a pickup or the ring: steer into it
};

// What the sea holds that matters to the submarine this tick.
std::vector<Thing> Survey(const TMainForm& f) {
    std::vector<Thing> out;
    const SpriteEngine& e = f.SpriteEngine_;
    const double speed = f.Speed;
    for (int i = 0; i < e.Count(); ++i) {
        const Sprite* s = e.At(i);
        if (s->Killed() || !s->Collides) continue;
        // Scroll speed is the default closing rate. Each kind below overrides it with its own
        // estimate.
        Thing t{s->X, s->Y, double(s->Width), double(s->Height), speed, false};
        if (dynamic_cast<const TEasyFish*>(s)) {
            if (!s->Visible || !f.RowMarkerHit) continue;  // harmless until the row has passed the marker
            t.closing = speed + 0.3;
        } else if (dynamic_cast<const TPilaFish*>(s)) {
            // A pila fish closes faster as its Age grows.
            t.closing = speed + 1.5 + static_cast<const TPilaFish*>(s)->Age / 16;
        } else if (dynamic_cast<const TKonekFish*>(s)) {
            t.closing = speed / 1.5 + 2.5;
        } else if (dynamic_cast<const TSkatFish*>(s)) {
            t.closing = speed + 1;
        } else if (dynamic_cast<const TSharkFish*>(s)) {
            t.closing = 0.2 + speed / 4;
        } else if (dynamic_cast<const TMolniaSkata*>(s)) {
            t.closing = 16;
        } else if (dynamic_cast<const TMina*>(s)) {
            t.closing = speed / 1.3 + 0.2;
            t.y -= 40;  // it rises as it comes
            t.h += 40;
        } else if (dynamic_cast<const TBigRock*>(s)) {
            t.closing = speed / 1.3;
        } else if (dynamic_cast<const TBoss*>(s)) {
            const auto* boss = static_cast<const TBoss*>(s);
            // The boss closes at its Pace only while charging; at other times it is treated as
            // creeping in at 0.5.
            t.closing = boss->Phase == TBoss::Charging ? boss->Pace : 0.5;
        } else if (dynamic_cast<const TPickupSprite*>(s)) {
            t.closing = speed;
            t.wanted = true;
        } else if (dynamic_cast<const TKrugSprite*>(s)) {
            t.closing = speed / 1.5;
            t.wanted = true;
        } else {
            // Kinds not listed here are left out of the survey.
            continue;
        }
        out.push_back(t);
    }
    return out;
}

// Ticks until the thing reaches the submarine's front; negative once it is
// alongside or behind.
double TimeToReach(const Thing& t, double carX) {
    // Example: with carX = 100 the front is at 164, so a thing at x = 264 closing at 4 has a gap
    // of 100 and arrives in 25 ticks. The 0.3 floor keeps a thing that is standing still from
    // dividing by zero.
    const double gap = t.x - (carX + kCarW);
    // Once the thing's right edge is left of the submarine's left edge, it has passed.
    if (t.x + t.w < carX) return -1;
    if (gap <= 0) return 0;
    return gap / std::max(0.3, t.closing);
}

// The height to steer for: clear of what comes soon, into what is wanted.
double ChooseHeight(const std::vector<Thing>& things, double carX, double carY, bool bossFight) {
    // Heights from 70 to 520 are tried in steps of 5, which is 91 candidates. Each pixel of travel
    // costs 0.4, so when nothing else differs, the height nearest the current one wins.
    double best = carY, bestCost = 1e18;
    for (double c = kTop; c <= kBottom; c += 5) {
        double cost = std::abs(c - carY) * 0.4;
        for (const Thing& t : things) {
            const double when = TimeToReach(t, carX);
            // Things that have passed, or that are more than 90 ticks away (120 in a boss fight),
            // do not count.
            if (when < 0 || when > (bossFight ? 120 : 90)) continue;
            const double reach = std::abs(c - carY) / 2.0;  // ticks needed to get there
            // Overlap is tested with an 8-pixel margin above and below the submarine's box at
            // height c.
            const bool overlaps = c - 8 < t.y + t.h && c + kCarH + 8 > t.y;
            if (!overlaps) continue;
            // A wanted thing lowers the cost by up to 250, less the later it arrives, and only a
            // fifth of that if the submarine can't get there within 5 ticks of its arrival. A
            // danger adds 5000/(1+when): one arriving now adds 5000, and one arriving in 49 ticks
            // adds 100.
            if (t.wanted)
                cost -= 250 / (1 + when) * (reach <= when + 5 ? 1 : 0.2);
            else
                cost += 5000 / (1 + when);
        }
        // Stay off the floor and the ceiling a little; it leaves room to dodge.
        cost += std::max(0.0, 100 - (c - kTop)) * 0.3 + std::max(0.0, c - (kBottom - 60)) * 0.3;
        // The strict comparison keeps the highest of equally good heights. The edge terms above
        // add 30 at c = 70 and 18 at c = 520.
        if (cost < bestCost) {
            bestCost = cost;
            best = c;
        }
    }
    return best;
}

bool InLineOfFire(const TMainForm& f) {
    // The shot is taken as a 4-pixel strip 20 pixels below the submarine's top. A target counts if
    // it overlaps that strip with 6 pixels of slack and lies between 40 pixels ahead of the
    // submarine and x = 800.
    const double shotTop = f.CarY + 20, shotBottom = shotTop + 4;
    const SpriteEngine& e = f.SpriteEngine_;
    for (int i = 0; i < e.Count(); ++i) {
        const Sprite* s = e.At(i);
        if (s->Killed() || !s->Collides || s->X < f.CarX + 40 || s->X > 800) continue;
        // Only fish, mines and the boss make it fire; pickups and rocks never do.
        const bool target = dynamic_cast<const TFishSprite*>(s) || dynamic_cast<const TMina*>(s) ||
                            dynamic_cast<const TBoss*>(s);
        if (target && s->Y - 6 < shotBottom && s->Y + s->Height + 6 > shotTop) return true;
    }
    return false;
}

const TBoss* FindBoss(const TMainForm& f) {
    const SpriteEngine& e = f.SpriteEngine_;
    for (int i = 0; i < e.Count(); ++i)
        if (const auto* b = dynamic_cast<const TBoss*>(e.At(i)); b && !b->Killed()) return b;
    return nullptr;
}

// Picks by horizontal distance from the submarine, among pickups whose X lies within 0..700.
const Sprite* NearestPickup(const TMainForm& f) {
    const SpriteEngine& e = f.SpriteEngine_;
    const Sprite* best = nullptr;
    for (int i = 0; i < e.Count(); ++i) {
        const Sprite* s = e.At(i);
        if (s->Killed() || !dynamic_cast<const TPickupSprite*>(s) || s->X < 0 || s->X > 700) continue;
        if (!best || std::abs(s->X - f.CarX) < std::abs(best->X - f.CarX)) best = s;
    }
    return best;
}

}  // namespace

void Pilot::Decide(TMainForm& form, Directions& held, std::vector<int>& keyDowns) {
    // Directions are released every tick, so nothing stays held unless it is chosen again.
    held = {};
    const TMainForm& f = form;
    if (f.Screen == 2 && !f.GameMainExit) {
        keyDowns.push_back(vk::Return);  // Start Game
        return;
    }
    // Outside a running, unpaused game on screen 3, or while the submarine is in the abyss,
    // nothing is held or sent.
    if (f.Screen != 3 || !f.GameRunning || f.Paused || f.CarInAbyss) return;

    const std::vector<Thing> things = Survey(f);
    double targetY = ChooseHeight(things, f.CarX, f.CarY, f.BossActive);
    if (f.BossActive) {
        // Hold back at the left edge, line the gun up with the monster, and
        // go and fetch the guns the fight hands out.
        double targetX = 30;
        const TBoss* boss = FindBoss(f);
        // Pickups are only sought while the guns are not yet mounted.
        const Sprite* pickup = f.GunsMounted ? nullptr : NearestPickup(f);
        // While the boss charges, fetching waits and the safe height from ChooseHeight stands.
        // Otherwise the target is 20 pixels left of the pickup, kept within 20..400, and 4 pixels
        // above it.
        if (pickup && (!boss || boss->Phase != TBoss::Charging)) {
            targetX = std::clamp(pickup->X - 20, 20.0, 400.0);
            targetY = std::clamp(pickup->Y - 4, kTop, kBottom);
        } else if (boss && boss->Phase != TBoss::Charging && f.GunsMounted) {
            const double aim = std::clamp(boss->Y + 36, kTop, kBottom);
            // It aims at the boss's Y+36 only if ChooseHeight, started from that height, would
            // stay there, or if the safe height is already within 30 pixels of it.
            const bool clear = ChooseHeight(things, f.CarX, aim, true) == aim || std::abs(targetY - aim) < 30;
            if (clear) targetY = aim;
        }
        // The dead band from targetX-2 to targetX+3 holds neither direction, so the submarine
        // doesn't jitter around the target.
        if (f.CarX < targetX - 2) held.right = true;
        if (f.CarX > targetX + 3) held.left = true;
    } else {
        held.right = true;
    }
    // A 1.5-pixel dead band on each side keeps it from see-sawing about targetY.
    if (targetY < f.CarY - 1.5) held.up = true;
    if (targetY > f.CarY + 1.5) held.down = true;
    // Ctrl is only sent while no bullet is in flight, so it fires one shot at a time.
    if (f.GunsMounted && !f.BulletInFlight && InLineOfFire(f)) keyDowns.push_back(vk::Control);
}

}  // namespace kp
