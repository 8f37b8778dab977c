#pragma once
#include <vector>

#include "engine/Sprite.h"

namespace kp {

class SpriteEngine {
public:
    explicit SpriteEngine(ImageList& images) : images_(images) {}
    ~SpriteEngine();
    SpriteEngine(const SpriteEngine&) = delete;
    SpriteEngine& operator=(const SpriteEngine&) = delete;

    // Advance on every sprite in list order; sprites created during the pass
    // first move in the next one.
    void MoveAll(int elapsedTicks);
    // Every visible sprite meeting the surface, by layer; killed ones too.
    void DrawAll(Surface& surface);
    void RemoveDead();
    void ClearAll();

    int Count() const { return static_cast<int>(list_.size()); }
    Sprite* At(int index) const { return list_[static_cast<size_t>(index)]; }
    const std::vector<Sprite*>& DrawOrder() const { return drawOrder_; }
    ImageList& Images() const { return images_; }

    // Kills every sprite of class T (or derived from it).
    template <class T>
    void KillAll() {
        for (Sprite* s : list_)
            if (dynamic_cast<T*>(s)) s->Kill();
    }
    template <class T>
    int CountOf(bool includeKilled = false) const {
        int n = 0;
        for (Sprite* s : list_)
            if (dynamic_cast<T*>(s) && (includeKilled || !s->Killed())) ++n;
        return n;
    }

private:
    friend class Sprite;
    void Register(Sprite* sprite);
    void Unregister(Sprite* sprite);
    void PlaceInLayer(Sprite* sprite, int z);
    void Free(Sprite* sprite);
    void EndPass();

    ImageList& images_;
    std::vector<Sprite*> list_;
    std::vector<Sprite*> drawOrder_;
    std::vector<Sprite*> dead_;
    int passes_ = 0;
    bool clearPending_ = false;
};

}  // namespace kp
