#pragma once
// The page that plays a verified game in the browser (/watch/ID): the
// browser build's watch.js and watch.css find its parts by their ids and
// read the replay and the way back from its data attributes.
#include <string>

#include "server/ScoreStore.h"

namespace kp::scores {

// The page of a verified row whose replay is stored (see
// ScoreStore::ReplayRow: its rank says where the table shows it).
std::string WatchPageHtml(const ScoreRow& row);

// The answer for any other /watch/ address: unknown, malformed, not
// verified, or a service without the browser build.
std::string WatchMissingHtml();

// What a watch page may do: run our own scripts and compile WebAssembly,
// fetch from us, and nothing else; no inline script or style, no eval.
inline constexpr const char* kWatchPagePolicy =
    "default-src 'none'; script-src 'self' 'wasm-unsafe-eval'; connect-src 'self'; style-src 'self'; "
    "img-src 'self' data: blob:; media-src 'self' blob:; base-uri 'none'; form-action 'none'; "
    "frame-ancestors 'none'";

}  // namespace kp::scores
