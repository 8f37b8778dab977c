#pragma once
// The instruments our songs play, all synthesised here: no recorded
// samples. Each voice is a small, loopable or short one-shot sample plus
// the XM envelope and vibrato that shape it.
#include <map>
#include <string>
#include <vector>

#include "tools/xm/XmWriter.h"

namespace kp::xm {

using VoiceParams = std::map<std::string, double>;

// Builds the named voice. Parameters (all optional) override its defaults:
//   volume 0..64, pan 0..255 (128 = centre), attack/decay in ticks,
//   sustain 0..64, release (fadeout per tick), vibrato (depth 0..15),
//   bright (higher = more harmonics).
// Throws XmError for an unknown voice or parameter.
Instrument MakeVoice(const std::string& voice, const std::string& name, const VoiceParams& params);

std::vector<std::string> VoiceNames();

}  // namespace kp::xm
