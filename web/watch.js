// The watch page: fetches the verified game's replay, starts the game's
// program on it in the canvas, and wires the page's controls to it. The
// page's text (the heading, the links, the end card) comes from the score
// service; this script only brings the game in.
(function () {
  "use strict";
  const page = document.getElementById("watch");
  const canvas = document.getElementById("canvas");
  const stage = document.getElementById("stage");
  const status = document.getElementById("status");
  const message = document.getElementById("message");
  const endcard = document.getElementById("endcard");
  const controls = {
    pause: document.getElementById("pause"),
    fast: document.getElementById("fast"),
    restart: document.getElementById("restart"),
    mute: document.getElementById("mute"),
  };
  const kSurfaceWidth = 794, kSurfaceHeight = 600;
  let running = false;

  function say(text) { status.textContent = text; }
  function show(text) {
    message.textContent = text;
    message.hidden = false;
    say("");
  }
  function enable(on) {
    for (const name in controls) controls[name].disabled = !on;
  }

  // The whole picture as large as the stage allows, its aspect kept; the
  // stage's black shows around it.
  function fit() {
    const box = stage.getBoundingClientRect();
    if (box.width <= 0) return;
    const room = Math.max(120, window.innerHeight - stage.offsetTop - 8);
    const scale = Math.min(box.width / kSurfaceWidth, room / kSurfaceHeight);
    canvas.style.width = Math.floor(kSurfaceWidth * scale) + "px";
    canvas.style.height = Math.floor(kSurfaceHeight * scale) + "px";
  }

  // The game shows its first picture and waits for the visitor: a click
  // is what lets a page make sound, and a still page loads quietly.
  const play = document.createElement("button");
  play.type = "button";
  play.id = "play";
  play.textContent = "Play";
  play.hidden = true;
  stage.appendChild(play);

  enable(false);
  fit();
  window.addEventListener("resize", fit);
  document.addEventListener("fullscreenchange", fit);

  if (typeof WebAssembly !== "object" || typeof WebAssembly.instantiate !== "function") {
    show("Watching a game here needs WebAssembly, which this browser does not offer. " +
         "Download the replay from the table to watch it in the installed game.");
    return;
  }

  function call(name, args) {
    if (!running) return undefined;
    return window.Module.ccall(name, name === "kp_state" ? "string" : null,
                               (args || []).map(function () { return "number"; }), args || []);
  }

  // For tests and tools: the game's state as the test driver reports it.
  window.kelpmoorState = function () {
    return running ? JSON.parse(call("kp_state")) : null;
  };

  // For tests and tools: stop without a word on the picture once so many
  // ticks have been played, to compare that tick's picture.
  window.kelpmoorHoldAt = function (ticks) { call("kp_watch_hold_at", [ticks]); };

  function pressed(button, on) { button.setAttribute("aria-pressed", on ? "true" : "false"); }
  function refresh() {
    const state = window.kelpmoorState();
    if (!state) return;
    pressed(controls.pause, state.paused);
    pressed(controls.fast, state.fast);
    if (state.phase === "playing" && play.hidden)
      say(state.paused || state.held ? "Paused" : state.fast ? "Playing eight times as fast" : "Playing");
  }

  function phase(name) {
    if (name === "over") {
      endcard.hidden = false;
      say("Replay over");
    } else if (name === "playing") {
      endcard.hidden = true;
    } else if (name === "left") {
      window.location.assign(page.dataset.back);
    } else if (name === "failed") {
      enable(false);
      controls.restart.disabled = true;
    }
  }

  play.addEventListener("click", function () {
    play.hidden = true;
    startSound();
    call("kp_watch_hold_at", [0x40000000]);
    canvas.focus();
    refresh();
  });
  controls.pause.addEventListener("click", function () {
    call("kp_watch_pause", [controls.pause.getAttribute("aria-pressed") === "true" ? 0 : 1]);
    refresh();
  });
  controls.fast.addEventListener("click", function () {
    call("kp_watch_fast", [controls.fast.getAttribute("aria-pressed") === "true" ? 0 : 1]);
    refresh();
  });
  controls.restart.addEventListener("click", function () {
    play.hidden = true;
    call("kp_watch_restart");
    refresh();
  });
  controls.mute.addEventListener("click", function () {
    const on = controls.mute.getAttribute("aria-pressed") !== "true";
    call("kp_set_muted", [on ? 1 : 0]);
    pressed(controls.mute, on);
  });
  // On a phone there are no keys: a touch on the game pauses it, and another goes on.
  canvas.addEventListener("touchstart", function (e) {
    e.preventDefault();
    controls.pause.click();
  }, {passive: false});

  // Browsers let a page make sound only from a visitor's gesture on.
  function startSound() {
    if (!running) return;
    call("kp_start_sound");
    for (const kind of ["pointerdown", "keydown", "touchend"]) document.removeEventListener(kind, startSound, true);
  }
  for (const kind of ["pointerdown", "keydown", "touchend"]) document.addEventListener(kind, startSound, true);

  function start(bytes) {
    window.Module = {
      canvas: canvas,
      arguments: ["/replay.kpreplay", page.dataset.replay],
      preRun: [function () { window.Module.FS.writeFile("/replay.kpreplay", bytes); }],
      locateFile: function (path) { return "/web/" + path; },
      print: function (text) { console.log(text); },
      printErr: function (text) { console.warn(text); },
      onRuntimeInitialized: function () {
        running = true;
        enable(true);
        play.hidden = false;
        say("Ready to play");
        window.setInterval(refresh, 250);
      },
      onAbort: function () { show("The game stopped unexpectedly. Reload the page to watch again."); },
      kelpmoor: {message: show, phase: phase},
    };
    const script = document.createElement("script");
    script.src = "/web/kelpmoor-raid.js";
    script.onerror = function () { show("The game could not be loaded. Reload the page to try again."); };
    document.body.appendChild(script);
  }

  say("Loading the game…");
  fetch(page.dataset.replay, {credentials: "omit"}).then(function (reply) {
    if (!reply.ok) throw new Error("the service answered " + reply.status);
    return reply.arrayBuffer();
  }).then(function (bytes) {
    start(new Uint8Array(bytes));
  }).catch(function (e) {
    show("Cannot load the replay " + page.dataset.replay + ": " + e.message);
  });
}());
