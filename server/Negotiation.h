#pragma once
// What a request's headers ask of a file's forms: which compressed copy its
// Accept-Encoding takes, and whether its If-None-Match already holds the
// one it would get.
#include <string_view>

namespace kp::scores {

// How much a request's Accept-Encoding wants `coding` ("br", "gzip"), in
// thousandths: 0 when refused, named with q=0, or not named at all (nor
// by "*"); a malformed q counts as refused. Codings are matched in any
// case, "x-gzip" as "gzip".
int AcceptedQuality(std::string_view acceptEncoding, std::string_view coding);

// Whether an If-None-Match value names this entity tag (quoted, as the
// ETag header carries it): "*", or a list of tags compared weakly, W/ aside.
bool EtagMatches(std::string_view ifNoneMatch, std::string_view etag);

}  // namespace kp::scores
