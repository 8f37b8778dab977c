#include "server/VerifyInput.h"

#include <new>

#include "replay/Verify.h"

namespace kp::scores {

std::string VerifyInput(std::string_view bytes, const std::string& dataDir, uint32_t maxTicks) {
    try {
        replay::VerifyOptions options;
        options.dataDir = dataDir;
        options.maxTicks = maxTicks;
        // For a score: a replay that stops while its game still runs proves
        // no end, and the end is what a score and its end report are of.
        options.requireEnd = true;
        return replay::VerdictJson(replay::Verify(bytes, options));
    } catch (const std::bad_alloc&) {
        return R"({"score":0,"level":0,"ticks":0,"hash":"0000000000000000","match":false,"ended":false,)"
               R"("gameMs":0,"passedMs":0,"lateTicks":0,"focusLosses":0,"challenge":null,)"
               R"("refusal":"limits","reason":"out of memory"})";
    } catch (const std::exception& e) {
        replay::Verdict v;
        v.reason = std::string("cannot be run: ") + e.what();
        return replay::VerdictJson(v);
    }
}

}  // namespace kp::scores
