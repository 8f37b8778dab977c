/*
 * Runs HTTP requests through the page's fetch without ever waiting. Start hands the request to the
 * script, which files the answer under a number in Module.kpHttp. A FetchCall polls Done, and once
 * that is true, Take copies the body, the header lines and the error out of the page's memory and
 * splits the headers into pairs. The answer stays in the page's map until Take or the call's
 * destructor forgets it. Get and Post return an error at once.
 */
#include "platform/BrowserHttp.h"

#include <emscripten.h>

#include <cstdint>
#include <string>

// The page's side keeps each request's answer under a number until the
// program takes it: nothing calls into the program from outside its frame.
// An answer's pieces: 0 the body, 1 the header lines ("name: value", each
// ended by a line feed), 2 the error (empty when ok). No escapes in the
// script: EM_JS hands it over as one C string, which would turn them into
// the characters themselves.
EM_JS(int, kp_js_http_start,
      (int post, const char* url, const uint8_t* body, int bodyLength, const char* contentType, int timeoutMs,
       int maxReply),
      {
          const calls = Module.kpHttp || (Module.kpHttp = {next: 1, answers: new Map()});
          const id = calls.next++;
          const answer = {done: false, status: 0, pieces: null};
          calls.answers.set(id, answer);
          const init = {method: post ? "POST" : "GET", mode: "same-origin", credentials: "same-origin",
                        cache: "no-store", redirect: "follow"};
          if (post) {
              // Copied now: the program's memory may move before fetch reads it.
              init.body = HEAPU8.slice(body, body + bodyLength);
              // A POST's redirect is left unfollowed ("manual"), so the reply comes back as an
              // "opaqueredirect" response, which the handler below turns into an error.
              init.headers = {"Content-Type": UTF8ToString(contentType)};
              init.redirect = "manual";
          }
          const abort = new AbortController();
          init.signal = abort.signal;
          let timedOut = false;
          const timer = setTimeout(function() {
              // Set before the abort so that the catch handler can tell the timer's abort from any
              // other failure.
              timedOut = true;
              abort.abort();
          }, timeoutMs);
          let headers = "";
          function finish(bytes, error) {
              clearTimeout(timer);
              const text = new TextEncoder();
              // The order here gives the piece numbers Piece reads. An empty error string encodes
              // to zero bytes, which Take reads as success.
              answer.pieces = [bytes, text.encode(headers), text.encode(error)];
              answer.done = true;
          }
          const none = new Uint8Array(0);
          fetch(UTF8ToString(url), init)
              .then(function(response) {
                  answer.status = response.status;
                  const end = String.fromCharCode(10);
                  response.headers.forEach(function(value, name) { headers += name + ": " + value + end; });
                  // What a redirect left unfollowed looks like from a page.
                  if (response.type == "opaqueredirect")
                      return finish(none, "redirected, and a POST follows no redirect");
                  // Any 4xx or 5xx status fails the call, and its body is dropped unread.
                  if (response.status >= 400) return finish(none, "HTTP status " + response.status);
                  return response.arrayBuffer().then(function(bytes) {
                      // The size limit is checked only once the whole body has arrived.
                      if (bytes.byteLength > maxReply) finish(none, "the reply is too large");
                      else finish(new Uint8Array(bytes), "");
                  });
              })
              .catch(function(e) {
                  finish(none, timedOut ? "timed out" : String((e && e.message) || e || "no connection"));
              });
          return id;
      });

// Gives 0 for an id the map no longer holds, such as one already forgotten.
EM_JS(int, kp_js_http_done, (int id), {
    const answer = Module.kpHttp && Module.kpHttp.answers.get(id);
    return answer && answer.done ? 1 : 0;
});

// Status, size and copy expect the id to be present and its answer done, so they are called only
// after Done has returned true.
EM_JS(int, kp_js_http_status, (int id), { return Module.kpHttp.answers.get(id).status; });

EM_JS(int, kp_js_http_size, (int id, int piece), { return Module.kpHttp.answers.get(id).pieces[piece].length; });

EM_JS(void, kp_js_http_copy, (int id, int piece, uint8_t* to), {
    HEAPU8.set(Module.kpHttp.answers.get(id).pieces[piece], to);
});

// Deleting an id that is already gone does nothing, so the destructor can forget again after Take
// has.
EM_JS(void, kp_js_http_forget, (int id), {
    if (Module.kpHttp) Module.kpHttp.answers.delete(id);
});

namespace kp {

namespace {

class FetchCall final : public HttpCall {
public:
    explicit FetchCall(int id) : id_(id) {}
    ~FetchCall() override { kp_js_http_forget(id_); }
    FetchCall(const FetchCall&) = delete;
    FetchCall& operator=(const FetchCall&) = delete;

    bool Done() override { return kp_js_http_done(id_) != 0; }

    HttpResult Take() override {
        HttpResult result;
        result.status = kp_js_http_status(id_);
        result.body = Piece(0);
        result.error = Piece(2);
        // Success depends only on the error piece: the status stays 0 when fetch never got a
        // response.
        result.ok = result.error.empty();
        const std::string lines = Piece(1);
        // For "content-type: text/html\n", this yields ("content-type", "text/html"). A last line
        // with no line feed is still taken, and a line without ": " is skipped.
        for (size_t at = 0; at < lines.size();) {
            size_t end = lines.find('\n', at);
            if (end == std::string::npos) end = lines.size();
            const std::string line = lines.substr(at, end - at);
            if (const size_t colon = line.find(": "); colon != std::string::npos)
                result.headers.emplace_back(line.substr(0, colon), line.substr(colon + 2));
            at = end + 1;
        }
        kp_js_http_forget(id_);
        return result;
    }

private:
    std::string Piece(int piece) const {
        std::string bytes(static_cast<size_t>(kp_js_http_size(id_, piece)), '\0');
        // The page's copy sets bytes at `to`, so the string is sized first.
        if (!bytes.empty()) kp_js_http_copy(id_, piece, reinterpret_cast<uint8_t*>(bytes.data()));
        return bytes;
    }

    int id_;
};

class FetchSession final : public HttpSession {
public:
    HttpResult Get(const std::string&) override { return Refused(); }
    HttpResult Post(const std::string&, const std::string&, const std::string&) override { return Refused(); }

    std::unique_ptr<HttpCall> Start(const HttpRequest& request) override {
        const bool post = request.method == HttpRequest::Method::Post;
        // The script copies the body at once, so request.body only has to live through this call.
        const int id = kp_js_http_start(post ? 1 : 0, request.url.c_str(),
                                        reinterpret_cast<const uint8_t*>(request.body.data()),
                                        static_cast<int>(request.body.size()), request.contentType.c_str(),
                                        kBrowserHttpTimeoutMs, static_cast<int>(kMaxHttpReplyBody));
        return std::make_unique<FetchCall>(id);
    }

private:
    static HttpResult Refused() {
        HttpResult r;
        r.error = "a page cannot wait for an answer: the request must be started, not made";
        return r;
    }
};

}  // namespace

std::unique_ptr<HttpSession> OpenBrowserHttpSession() { return std::make_unique<FetchSession>(); }

}  // namespace kp
