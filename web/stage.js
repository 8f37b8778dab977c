// What the watch and play pages share: the canvas fitted to the page with
// its aspect kept, the page's status and message lines, sound started by
// the visitor's first gesture, and the start of the game's program.
(function () {
  "use strict";
  const kSurfaceWidth = 794, kSurfaceHeight = 600;

  function Stage() {
    this.canvas = document.getElementById("canvas");
    this.stage = document.getElementById("stage");
    this.status = document.getElementById("status");
    this.message = document.getElementById("message");
    this.running = false;
    const self = this;
    window.addEventListener("resize", function () { self.fit(); });
    // For measuring: when the first key not yet shown came (see the present).
    this.canvas.addEventListener("keydown", function (e) {
      if (window.Module && !window.Module.kpKeyAt) window.Module.kpKeyAt = e.timeStamp;
    }, true);
    document.addEventListener("fullscreenchange", function () { self.fit(); });
    this.fit();
  }

  // The whole picture as large as the stage allows, its aspect kept; the
  // stage's black shows around it.
  Stage.prototype.fit = function () {
    const full = document.fullscreenElement === this.stage;
    const box = this.stage.getBoundingClientRect();
    if (box.width <= 0) return;
    const room = full ? window.innerHeight : Math.max(120, window.innerHeight - this.stage.offsetTop - 8);
    const scale = Math.min((full ? window.innerWidth : box.width) / kSurfaceWidth, room / kSurfaceHeight);
    this.canvas.style.width = Math.floor(kSurfaceWidth * scale) + "px";
    this.canvas.style.height = Math.floor(kSurfaceHeight * scale) + "px";
  };

  Stage.prototype.say = function (text) { this.status.textContent = text; };
  Stage.prototype.show = function (text) {
    this.message.textContent = text;
    this.message.hidden = false;
  };

  Stage.prototype.hasWebAssembly = function () {
    return typeof WebAssembly === "object" && typeof WebAssembly.instantiate === "function";
  };

  // A function of the game's program, once it runs.
  Stage.prototype.call = function (name, args) {
    if (!this.running) return undefined;
    return window.Module.ccall(name, name === "kp_state" ? "string" : null,
                               (args || []).map(function () { return "number"; }), args || []);
  };

  // For tests and tools: the game's state as the test driver reports it.
  Stage.prototype.offerState = function () {
    const self = this;
    window.kelpmoorState = function () { return self.running ? JSON.parse(self.call("kp_state")) : null; };
  };

  // Browsers let a page make sound only from a visitor's gesture on.
  Stage.prototype.soundOnGesture = function () {
    const self = this, kinds = ["pointerdown", "keydown", "touchend"];
    function start() {
      if (!self.running) return;
      self.call("kp_start_sound");
      for (const kind of kinds) document.removeEventListener(kind, start, true);
    }
    for (const kind of kinds) document.addEventListener(kind, start, true);
    this.startSound = start;
  };

  // Loads the game's program with these arguments; `hooks` are what the
  // program tells the page (Module.kelpmoor), `preRun` runs before it starts.
  Stage.prototype.start = function (args, hooks, preRun, ready) {
    const self = this;
    hooks.message = hooks.message || function (text) { self.show(text); };
    window.Module = {
      canvas: this.canvas,
      arguments: args,
      preRun: preRun ? [preRun] : [],
      locateFile: function (path) { return "/web/" + path; },
      print: function (text) { console.log(text); },
      printErr: function (text) { console.warn(text); },
      onRuntimeInitialized: function () {
        self.running = true;
        if (ready) ready();
      },
      onAbort: function () { self.show("The game stopped unexpectedly. Reload the page to start again."); },
      kelpmoor: hooks,
    };
    const script = document.createElement("script");
    script.src = "/web/kelpmoor-raid.js";
    script.onerror = function () { self.show("The game could not be loaded. Reload the page to try again."); };
    document.body.appendChild(script);
  };

  window.KelpmoorStage = Stage;
}());
