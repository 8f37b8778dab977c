#pragma once
// Reads a song written as text (see assets/music/README.md) and turns it
// into an XM module, synthesising its instruments.
#include <string>

#include "tools/xm/XmWriter.h"

namespace kp::xm {

// `source` names the text in error messages. Throws XmError with
// "source:line: reason" when the song text is wrong.
Module ParseSong(const std::string& text, const std::string& source);

}  // namespace kp::xm
