#include "engine/SpriteEngine.h"

#include <algorithm>

#include "platform/Surface.h"

namespace kp {

SpriteEngine::~SpriteEngine() {
    for (Sprite* s : list_) {
        s->registered_ = false;
        delete s;
    }
}

void SpriteEngine::Register(Sprite* sprite) {
    list_.push_back(sprite);
    sprite->registered_ = true;
    sprite->z_ = 0;
    drawOrder_.insert(std::lower_bound(drawOrder_.begin(), drawOrder_.end(), 0,
                                       [](const Sprite* s, int z) { return s->z_ < z; }),
                      sprite);
}

void SpriteEngine::Unregister(Sprite* sprite) {
    std::erase(list_, sprite);
    std::erase(drawOrder_, sprite);
    std::erase(dead_, sprite);
    sprite->registered_ = false;
}

void SpriteEngine::PlaceInLayer(Sprite* sprite, int z) {
    std::erase(drawOrder_, sprite);
    sprite->z_ = z;
    // Beneath the sprites already on this layer.
    drawOrder_.insert(std::lower_bound(drawOrder_.begin(), drawOrder_.end(), z,
                                       [](const Sprite* s, int layer) { return s->z_ < layer; }),
                      sprite);
}

void SpriteEngine::MoveAll(int elapsedTicks) {
    ++passes_;
    const int count = Count();
    try {
        for (int i = 0; i < count && i < Count(); ++i) list_[static_cast<size_t>(i)]->Advance(elapsedTicks);
    } catch (...) {
        // An error inside a sprite ends the pass early; the engine must still
        // count it as over, or dead sprites would never be freed again.
        EndPass();
        throw;
    }
    EndPass();
}

void SpriteEngine::EndPass() {
    --passes_;
    if (passes_ == 0 && clearPending_) {
        clearPending_ = false;
        RemoveDead();
    }
}

void SpriteEngine::DrawAll(Surface& surface) {
    // The rows the highest edge-to-edge opaque band (the game's cockpit
    // panel) covers are not drawn beneath it: the sea there would only be
    // painted over.
    size_t cover = 0;
    int top = 0, bottom = 0;
    if (surface.Drawing()) {
        for (size_t i = drawOrder_.size(); i-- > 0;) {
            if (drawOrder_[i]->Visible && drawOrder_[i]->CoveredRows(surface.Width(), top, bottom)) {
                cover = i;
                break;
            }
        }
    }
    for (size_t i = 0; i < drawOrder_.size(); ++i) {
        Sprite* s = drawOrder_[i];
        if (!s->Visible) continue;
        if (dynamic_cast<TBackgroundSprite*>(s) == nullptr) {
            const int x = static_cast<int>(s->X), y = static_cast<int>(s->Y);
            if (x >= surface.Width() || y >= surface.Height() || x + s->Width <= 0 || y + s->Height <= 0) continue;
        }
        surface.SetHiddenRows(i < cover ? top : 0, i < cover ? bottom : 0);
        s->Draw(surface);
    }
    surface.SetHiddenRows(0, 0);
}

void SpriteEngine::Free(Sprite* sprite) {
    Unregister(sprite);
    delete sprite;
}

void SpriteEngine::RemoveDead() {
    if (passes_ > 0) return;  // freed once the running pass is over
    std::vector<Sprite*> dead;
    dead.swap(dead_);
    for (Sprite* s : dead) Free(s);
}

void SpriteEngine::ClearAll() {
    if (passes_ > 0) {
        // A sprite is running its Advance: free everything when the pass ends.
        for (Sprite* s : list_) s->Kill();
        clearPending_ = true;
        return;
    }
    std::vector<Sprite*> all;
    all.swap(list_);
    drawOrder_.clear();
    dead_.clear();
    for (Sprite* s : all) {
        s->registered_ = false;
        delete s;
    }
}

}  // namespace kp
