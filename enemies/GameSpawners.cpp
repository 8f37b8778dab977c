// Every sprite class of the game screen, creatable by name from the test
// driver: fish and the lightning where asked, the others where they always
// start, then moved if a position was given.
#include "app/StateFields.h"
#include "enemies/Boss.h"
#include "enemies/Fish.h"
#include "enemies/SeaFloor.h"
#include "world/Backgrounds.h"
#include "world/Car.h"
#include "world/Cockpit.h"
#include "world/Pickups.h"
#include "world/Weapons.h"

namespace kp {

namespace {

// For sprites whose constructor takes only the engine: they start where the constructor puts them,
// and a given position overwrites X and Y unrounded afterwards.
template <class T>
Spawner AtOwnStart() {
    return [](TMainForm& f, bool hasPosition, double x, double y) -> Sprite* {
        Sprite* s = new T(f.SpriteEngine_);
        if (hasPosition) {
            s->X = x;
            s->Y = y;
        }
        return s;
    };
}

// For constructors taking integer positions: 860.5 rounds half-even to 860, and with no position
// the defaults are used.
template <class T>
Spawner AtPosition(double defaultX, double defaultY) {
    return [defaultX, defaultY](TMainForm& f, bool hasPosition, double x, double y) -> Sprite* {
        const int px = RoundHalfEven(hasPosition ? x : defaultX);
        const int py = RoundHalfEven(hasPosition ? y : defaultY);
        return new T(f.SpriteEngine_, px, py);
    };
}

}  // namespace

// A name registered twice would keep the later entry.
void RegisterGameSpawners(SpawnTable& t) {
    t["TScrollBackground"] = AtOwnStart<TScrollBackground>();
    t["TScrollBackground2"] = AtOwnStart<TScrollBackground2>();
    t["TCarSprite"] = AtOwnStart<TCarSprite>();
    t["TBuletSprite"] = AtOwnStart<TBuletSprite>();
    // Needs a position to construct, so it is built at 0,0 and then moved like AtOwnStart.
    t["TBoomSprite"] = [](TMainForm& f, bool hasPosition, double x, double y) -> Sprite* {
        Sprite* s = new TBoomSprite(f.SpriteEngine_, 0, 0);
        if (hasPosition) {
            s->X = x;
            s->Y = y;
        }
        return s;
    };
    t["TLiveSprite"] = AtOwnStart<TLiveSprite>();
    t["TGunsSprite"] = AtOwnStart<TGunsSprite>();
    t["TShitSprite"] = AtOwnStart<TShitSprite>();
    t["TBonusSprite"] = AtOwnStart<TBonusSprite>();
    t["TGunsCar"] = AtOwnStart<TGunsCar>();
    t["TShitCar"] = AtOwnStart<TShitCar>();
    t["TPanel"] = AtOwnStart<TPanel>();
    t["THelthLine"] = AtOwnStart<THelthLine>();
    t["TBossHelthLine"] = AtOwnStart<TBossHelthLine>();
    t["TIndexGuns"] = AtOwnStart<TIndexGuns>();
    t["TIndexShit"] = AtOwnStart<TIndexShit>();
    t["TIndexRadar"] = AtOwnStart<TIndexRadar>();
    // BaseX is set together with X, so both hold the given x.
    t["TIndexRadarPixel"] = [](TMainForm& f, bool hasPosition, double x, double y) -> Sprite* {
        auto* s = new TIndexRadarPixel(f.SpriteEngine_);
        if (hasPosition) {
            s->X = s->BaseX = x;
            s->Y = y;
        }
        return s;
    };
    // Defaults match the X the Create functions use, 860 and 900 for the skat.
    t["TEasyFish"] = AtPosition<TEasyFish>(860, 300);
    t["TPilaFish"] = AtPosition<TPilaFish>(860, 300);
    t["TKonekFish"] = AtPosition<TKonekFish>(860, 300);
    t["TSkatFish"] = AtPosition<TSkatFish>(900, 300);
    t["TSharkFish"] = AtPosition<TSharkFish>(860, 300);
    t["TMolniaSkata"] = AtPosition<TMolniaSkata>(800, 300);
    t["TRocksMassovka"] = AtOwnStart<TRocksMassovka>();
    t["TMina"] = AtOwnStart<TMina>();
    t["TBigRock"] = AtOwnStart<TBigRock>();
    t["TCrab"] = AtOwnStart<TCrab>();
    t["TUlitka"] = AtOwnStart<TUlitka>();
    t["TKrugSprite"] = AtOwnStart<TKrugSprite>();
    t["Tcr_prSprite"] = AtOwnStart<Tcr_prSprite>();
    t["TPropast"] = AtOwnStart<TPropast>();
    t["TMarker"] = AtOwnStart<TMarker>();
    // Constructing a boss also sets BossActive and adds a TBossHelthLine sprite.
    t["TBoss"] = AtOwnStart<TBoss>();
}

}  // namespace kp
