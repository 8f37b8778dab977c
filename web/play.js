// The play page: the whole game in the canvas. Its settings, high-score
// table and replays live in the browser's storage (IndexedDB), copied in
// before the game starts and saved back in one transaction whenever they
// change; scores go to the service that served the page.
(function () {
  "use strict";
  const kHome = "/home/kelpmoor";
  const kSaveEveryMs = 1000;
  const stage = new window.KelpmoorStage();
  const fullscreen = document.getElementById("fullscreen");
  const mute = document.getElementById("mute");
  const list = document.getElementById("replay-list");
  let saving = false, saveAgain = false;

  if (!stage.hasWebAssembly()) {
    stage.show("Playing here needs WebAssembly, which this browser does not offer.");
    fullscreen.disabled = mute.disabled = true;
    return;
  }
  stage.offerState();
  stage.soundOnGesture();

  function FS() { return window.Module.FS; }

  // The page's storage: one IndexedDB transaction a save, so a tab closed
  // mid-save keeps the last whole save.
  function save() {
    if (!stage.running) return;
    if (saving) { saveAgain = true; return; }
    saving = true;
    FS().syncfs(false, function (error) {
      saving = false;
      if (error) console.warn("saving the game's files failed: " + error);
      listReplays();
      if (saveAgain) { saveAgain = false; save(); }
    });
  }

  let shown = "";
  function listReplays() {
    let names = [];
    try {
      names = FS().readdir(kHome + "/Replays").filter(function (n) { return n.endsWith(".kpreplay"); }).sort().reverse();
    } catch (e) { /* no game kept yet */ }
    const key = names.join("|");
    if (key === shown) return;
    shown = key;
    list.replaceChildren();
    if (!names.length) {
      const none = document.createElement("li");
      none.textContent = "None yet: every game you play is kept here.";
      list.appendChild(none);
      return;
    }
    for (const name of names) {
      const item = document.createElement("li");
      const link = document.createElement("a");
      link.textContent = name;
      link.href = "#";
      link.download = name;
      link.addEventListener("click", function (e) {
        e.preventDefault();
        const bytes = FS().readFile(kHome + "/Replays/" + name);
        const url = URL.createObjectURL(new Blob([bytes], {type: "application/x-kelpmoor-replay"}));
        const a = document.createElement("a");
        a.href = url;
        a.download = name;
        document.body.appendChild(a);
        a.click();
        a.remove();
        setTimeout(function () { URL.revokeObjectURL(url); }, 10000);
      });
      item.appendChild(link);
      list.appendChild(item);
    }
  }

  // Keys the game does not use stay the browser's (Tab leaves the canvas,
  // F5 reloads, F11 and F12 are the browser's own); the game never sees them.
  const kBrowserKeys = new Set(["Tab", "F5", "F11", "F12"]);
  stage.canvas.addEventListener("keydown", function (e) {
    if (kBrowserKeys.has(e.key) || ((e.ctrlKey || e.metaKey) && /^[a-z0-9+=-]$/i.test(e.key) && e.key !== "Control"))
      e.stopImmediatePropagation();
  }, true);

  fullscreen.addEventListener("click", function () {
    if (document.fullscreenElement) document.exitFullscreen().catch(function () {});
    else stage.stage.requestFullscreen().catch(function () {});
  });
  document.addEventListener("fullscreenchange", function () {
    fullscreen.textContent = document.fullscreenElement ? "Leave full screen" : "Full screen";
    stage.call("kp_full_screen_changed");
    stage.canvas.focus();
  });
  mute.addEventListener("click", function () {
    const on = mute.getAttribute("aria-pressed") !== "true";
    stage.call("kp_set_muted", [on ? 1 : 0]);
    mute.setAttribute("aria-pressed", on ? "true" : "false");
  });
  document.addEventListener("visibilitychange", function () { if (document.hidden) save(); });
  window.addEventListener("pagehide", save);

  stage.say("Loading the game…");
  stage.start(["--play", window.location.origin, kHome], {
    ended: function () {
      save();
      stage.say("You left the game. Reload the page to play again.");
    },
  }, function () {
    // The saved files first: the game reads Config.cfg as it starts.
    const fs = FS();
    fs.mkdir(kHome);
    fs.mount(fs.filesystems.IDBFS, {}, kHome);
    window.Module.addRunDependency("kelpmoor-storage");
    fs.syncfs(true, function (error) {
      if (error) stage.show("Your saved settings could not be read (" + error + "); the game starts with its own.");
      window.Module.removeRunDependency("kelpmoor-storage");
    });
  }, function () {
    stage.say("");
    stage.canvas.focus();
    window.setInterval(save, kSaveEveryMs);
    listReplays();
  });
}());
