// The watch page: fetches the verified game's replay, starts the game's
// program on it in the canvas, and wires the page's controls to it. The
// page's text (the heading, the links, the end card) comes from the score
// service; this script only brings the game in.
(function () {
  "use strict";
  const page = document.getElementById("watch");
  const endcard = document.getElementById("endcard");
  const controls = {
    pause: document.getElementById("pause"),
    fast: document.getElementById("fast"),
    restart: document.getElementById("restart"),
    mute: document.getElementById("mute"),
  };
  const stage = new window.KelpmoorStage();

  function enable(on) {
    for (const name in controls) controls[name].disabled = !on;
  }
  function pressed(button, on) { button.setAttribute("aria-pressed", on ? "true" : "false"); }

  // The game shows its first picture and waits for the visitor: a click
  // is what lets a page make sound, and a still page loads quietly.
  const play = document.createElement("button");
  play.type = "button";
  play.id = "play";
  play.textContent = "Play";
  play.hidden = true;
  stage.stage.appendChild(play);
  enable(false);

  if (!stage.hasWebAssembly()) {
    stage.show("Watching a game here needs WebAssembly, which this browser does not offer. " +
               "Download the replay from the table to watch it in the installed game.");
    return;
  }
  stage.offerState();
  stage.soundOnGesture();
  // For tests and tools: stop without a word on the picture once so many
  // ticks have been played, to compare that tick's picture.
  window.kelpmoorHoldAt = function (ticks) { stage.call("kp_watch_hold_at", [ticks]); };

  function refresh() {
    const state = window.kelpmoorState();
    if (!state) return;
    pressed(controls.pause, state.paused);
    pressed(controls.fast, state.fast);
    if (state.phase === "playing" && play.hidden)
      stage.say(state.paused || state.held ? "Paused" : state.fast ? "Playing eight times as fast" : "Playing");
  }

  function phase(name) {
    if (name === "over") {
      endcard.hidden = false;
      stage.say("Replay over");
    } else if (name === "playing") {
      endcard.hidden = true;
    } else if (name === "left") {
      window.location.assign(page.dataset.back);
    } else if (name === "failed") {
      enable(false);
      play.hidden = true;
      stage.say("");
    }
  }

  play.addEventListener("click", function () {
    play.hidden = true;
    stage.startSound();
    stage.call("kp_watch_hold_at", [0x40000000]);
    stage.canvas.focus();
    refresh();
  });
  controls.pause.addEventListener("click", function () {
    stage.call("kp_watch_pause", [controls.pause.getAttribute("aria-pressed") === "true" ? 0 : 1]);
    refresh();
  });
  controls.fast.addEventListener("click", function () {
    stage.call("kp_watch_fast", [controls.fast.getAttribute("aria-pressed") === "true" ? 0 : 1]);
    refresh();
  });
  controls.restart.addEventListener("click", function () {
    play.hidden = true;
    stage.call("kp_watch_restart");
    refresh();
  });
  controls.mute.addEventListener("click", function () {
    const on = controls.mute.getAttribute("aria-pressed") !== "true";
    stage.call("kp_set_muted", [on ? 1 : 0]);
    pressed(controls.mute, on);
  });
  // On a phone there are no keys: a touch on the game pauses it, and another goes on.
  stage.canvas.addEventListener("touchstart", function (e) {
    e.preventDefault();
    if (!play.hidden) play.click();
    else controls.pause.click();
  }, {passive: false});

  stage.say("Loading the game…");
  fetch(page.dataset.replay, {credentials: "omit"}).then(function (reply) {
    if (!reply.ok) throw new Error("the service answered " + reply.status);
    return reply.arrayBuffer();
  }).then(function (bytes) {
    const data = new Uint8Array(bytes);
    stage.start(["--watch", "/replay.kpreplay", page.dataset.replay], {phase: phase},
                function () { window.Module.FS.writeFile("/replay.kpreplay", data); },
                function () {
                  enable(true);
                  play.hidden = false;
                  stage.say("Ready to play");
                  window.setInterval(refresh, 250);
                });
  }).catch(function (e) {
    stage.show("Cannot load the replay " + page.dataset.replay + ": " + e.message);
  });
}());
