#pragma once
// The named values of a run, for the test driver: read them into a dump and
// set them from a script. One table, so the two can never disagree.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "app/MainForm.h"

namespace kp {

using FieldValue = std::variant<bool, int64_t, double, std::string>;

struct StateField {
    std::string name;
    std::function<FieldValue(const TMainForm&)> get;
    // Parses `text` by the field's type; false when it does not fit.
    std::function<bool(TMainForm&, const std::string& text)> set;
};

class FieldTable {
public:
    template <class T>
    void Bind(const std::string& name, T TMainForm::*member);
    void Add(StateField field) { fields_.push_back(std::move(field)); }
    const std::vector<StateField>& All() const { return fields_; }
    const StateField* Find(const std::string& name) const;

private:
    std::vector<StateField> fields_;
};

// Every field, shell fields first.
const FieldTable& GameStateFields();

// Sprite classes the test driver can create by name. `hasPosition` says
// whether X and Y were given.
using Spawner = std::function<Sprite*(TMainForm&, bool hasPosition, double x, double y)>;
using SpawnTable = std::map<std::string, Spawner>;
const SpawnTable& SpriteSpawners();
// Each part of the game adds its classes.
void RegisterGameSpawners(SpawnTable& table);

}  // namespace kp
