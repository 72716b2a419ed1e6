// The window chrome of the frameless main window: a title bar with the application's name as
// the drag region, three window buttons and invisible resize strips. Injected by the host at
// the start of every document; it touches no application data and loads nothing.
(function () {
  "use strict";

  var SVG_NS = "http://www.w3.org/2000/svg";
  var UNAVAILABLE = "Window control unavailable. Use the desktop window menu.";
  var REFRESH_DELAY_MS = 80;
  var GLYPHS = {
    back: "M14 6l-6 6 6 6M8 12h12",
    forward: "M10 6l6 6-6 6M4 12h12",
    minimize: "M5 12h14",
    maximize: "M6 6h12v12H6z",
    restore: "M8 8h10v10H8zM6 15H4V4h11v2",
    close: "M6 6l12 12M18 6L6 18",
  };
  var EDGES = ["north", "south", "east", "west", "north-east", "north-west", "south-east", "south-west"];
  var CURSORS = {
    north: "n-resize", south: "s-resize", east: "e-resize", west: "w-resize",
    "north-east": "ne-resize", "north-west": "nw-resize", "south-east": "se-resize", "south-west": "sw-resize",
  };
  // A press on any of these inside the drag region is the control's own, not a window drag.
  var INTERACTIVE = "button, a, input, textarea, select, [contenteditable]:not([contenteditable='false']), [role='tablist']";

  var STYLE = [
    ".norvo-titlebar{position:fixed;top:0;left:0;right:0;height:36px;display:flex;flex-direction:row;",
    "align-items:center;background:var(--norvo-canvas,#eeefed);z-index:500;user-select:none;",
    "-webkit-user-select:none;box-sizing:border-box;margin:0;padding:0}",
    ".norvo-titlebar-navigation{display:none}",
    ".norvo-titlebar-drag{flex:1 1 auto;align-self:stretch;min-width:0;padding:8px 16px;font-size:12px;",
    "color:var(--norvo-muted-on-canvas,#6c6c66);font-family:var(--norvo-font,Inter,system-ui,sans-serif);",
    "white-space:nowrap;overflow:hidden;text-overflow:ellipsis;box-sizing:border-box;cursor:default}",
    ".norvo-window-controls{display:flex;flex-direction:row;height:36px;margin-left:auto}",
    ".norvo-window-button{width:40px;min-height:36px;padding:8px;border:0;border-radius:0;",
    "background:transparent;color:inherit;display:inline-flex;align-items:center;justify-content:center;",
    "box-sizing:border-box;margin:0;cursor:default}",
    ".norvo-window-button:hover{background:var(--norvo-hover,#efefed)}",
    ".norvo-window-button svg{width:14px;height:14px;fill:none;stroke:currentColor;stroke-width:1px}",
    // The window's edge would cut a ring drawn outside the button: it goes inside.
    ".norvo-window-button:focus-visible{outline:2px solid var(--norvo-foreground,#232322);outline-offset:-2px}",
    ".norvo-window-button:focus:not(:focus-visible){outline:none}",
    // The minimise stroke lies on a pixel boundary: half a pixel down it is one crisp pixel.
    ".norvo-window-button svg[data-norvo-glyph=minimize]{transform:translateY(.5px)}",
    ".norvo-window-status:empty{display:none}",
    ".norvo-window-status{padding:0 8px;font-size:12px;white-space:nowrap}",
    ".norvo-window-resize{position:fixed;z-index:999;background:transparent}",
    ".norvo-window-resize-north{top:0;left:10px;right:10px;height:5px;cursor:n-resize}",
    ".norvo-window-resize-south{bottom:0;left:10px;right:10px;height:5px;cursor:s-resize}",
    ".norvo-window-resize-east{right:0;top:10px;bottom:10px;width:5px;cursor:e-resize}",
    ".norvo-window-resize-west{left:0;top:10px;bottom:10px;width:5px;cursor:w-resize}",
    ".norvo-window-resize-north-east{top:0;right:0;width:10px;height:10px;cursor:ne-resize}",
    ".norvo-window-resize-north-west{top:0;left:0;width:10px;height:10px;cursor:nw-resize}",
    ".norvo-window-resize-south-east{bottom:0;right:0;width:10px;height:10px;cursor:se-resize}",
    ".norvo-window-resize-south-west{bottom:0;left:0;width:10px;height:10px;cursor:sw-resize}",
  ].join("");

  // What Tab can reach, in document order; positive tab indexes go first, as the engine does.
  var TABBABLE = "a[href], area[href], button, input:not([type='hidden']), select, textarea, iframe, " +
    "summary, [tabindex], [contenteditable]:not([contenteditable='false'])";

  function tabbables(scope) {
    var found = Array.prototype.filter.call(scope.querySelectorAll(TABBABLE), function (el) {
      if (el.tabIndex < 0 || el.disabled || el.closest("[inert]")) return false;
      if (el.type === "radio" && !el.checked && el.name) return false;
      return el.getClientRects().length > 0 && getComputedStyle(el).visibility !== "hidden";
    });
    var ordered = found.filter(function (el) { return el.tabIndex > 0; })
      .sort(function (a, b) { return a.tabIndex - b.tabIndex; });
    return ordered.concat(found.filter(function (el) { return el.tabIndex === 0; }));
  }

  // Tab past the last control (Shift+Tab before the first) would hand focus to the window
  // system, which has nothing else to give it to: the keyboard would go nowhere. The page
  // keeps it and goes round, through the window buttons and the page's controls alike.
  function wrapFocus(event) {
    // Shift+Tab arrives as the X key ISO_Left_Tab, which the engine names "Unidentified".
    var tab = event.key === "Tab" || event.keyCode === 9;
    if (!tab || event.defaultPrevented || event.ctrlKey || event.altKey || event.metaKey) return;
    var scope = document.querySelector("dialog:modal") || document;
    var stops = tabbables(scope);
    if (stops.length === 0) return;
    var first = stops[0];
    var last = stops[stops.length - 1];
    var active = document.activeElement;
    if (!event.shiftKey && active === last) {
      event.preventDefault();
      first.focus();
    } else if (event.shiftKey && active === first) {
      event.preventDefault();
      last.focus();
    }
  }

  function isAssetOrigin(loc) {
    var scheme = loc.protocol;
    var host = loc.hostname;
    return (scheme === "norvo:" && host === "localhost") ||
      ((scheme === "http:" || scheme === "https:") && host === "norvo.localhost");
  }

  function glyph(name) {
    var svg = document.createElementNS(SVG_NS, "svg");
    svg.setAttribute("viewBox", "0 0 24 24");
    svg.setAttribute("aria-hidden", "true");
    svg.setAttribute("focusable", "false");
    svg.setAttribute("data-norvo-glyph", name);
    var path = document.createElementNS(SVG_NS, "path");
    path.setAttribute("d", GLYPHS[name]);
    path.setAttribute("fill", "none");
    path.setAttribute("stroke", "currentColor");
    path.setAttribute("stroke-width", "1");
    path.setAttribute("vector-effect", "non-scaling-stroke");
    svg.appendChild(path);
    return svg;
  }

  function button(label, glyphName, extraClass) {
    var el = document.createElement("button");
    el.type = "button";
    el.className = "norvo-window-button" + (extraClass ? " " + extraClass : "");
    el.setAttribute("aria-label", label);
    el.title = label;
    el.appendChild(glyph(glyphName));
    return el;
  }

  function setGlyph(el, name) {
    var old = el.querySelector("svg");
    var fresh = glyph(name);
    if (old) el.replaceChild(fresh, old);
    else el.appendChild(fresh);
  }

  function mountNorvoTitlebar(appName, invoke) {
    if (document.querySelector("[data-norvo-titlebar]")) return window.__NORVO_TITLEBAR__;

    var maximized = false;
    var refreshTimer = null;
    var backHandler = function () {};
    var forwardHandler = function () {};
    var root = document.documentElement;

    var bar = document.createElement("header");
    bar.className = "norvo-titlebar";
    bar.setAttribute("data-norvo-titlebar", "");
    bar.setAttribute("aria-label", appName + " window");

    var nav = document.createElement("nav");
    nav.className = "norvo-titlebar-navigation";
    nav.setAttribute("aria-label", "Window navigation");
    var back = button("Back", "back");
    var forward = button("Forward", "forward");
    back.disabled = true;
    forward.disabled = true;
    nav.appendChild(back);
    nav.appendChild(forward);

    var drag = document.createElement("div");
    drag.className = "norvo-titlebar-drag";
    drag.setAttribute("data-norvo-drag", "");
    drag.textContent = appName;

    var controls = document.createElement("div");
    controls.className = "norvo-window-controls";
    var minimize = button("Minimize window", "minimize");
    var maximize = button("Maximize window", "maximize");
    var close = button("Close window", "close", "norvo-window-close");
    controls.appendChild(minimize);
    controls.appendChild(maximize);
    controls.appendChild(close);

    var status = document.createElement("span");
    status.className = "norvo-window-status";
    status.setAttribute("role", "status");
    status.setAttribute("aria-live", "polite");

    bar.appendChild(nav);
    bar.appendChild(drag);
    bar.appendChild(controls);
    bar.appendChild(status);
    var strips = EDGES.map(function (edge) {
      var strip = document.createElement("div");
      strip.className = "norvo-window-resize norvo-window-resize-" + edge;
      strip.setAttribute("aria-hidden", "true");
      strip.style.cursor = CURSORS[edge];
      bar.appendChild(strip);
      return { edge: edge, el: strip };
    });

    var style = document.createElement("style");
    style.setAttribute("data-norvo-titlebar-style", "");
    style.textContent = STYLE;

    function reflect(reply) {
      if (reply === null || typeof reply !== "object" || typeof reply.maximized !== "boolean") return;
      maximized = reply.maximized;
      root.setAttribute("data-norvo-maximized", maximized ? "true" : "false");
      var label = maximized ? "Restore window" : "Maximize window";
      maximize.setAttribute("aria-label", label);
      maximize.title = label;
      setGlyph(maximize, maximized ? "restore" : "maximize");
      status.textContent = "";
    }

    function fail() {
      status.textContent = UNAVAILABLE;
    }

    function perform(action) {
      // From a queued continuation, so that invoke throwing is caught like a rejection.
      Promise.resolve()
        .then(function () { return invoke(action); })
        .then(reflect, fail);
    }

    back.addEventListener("click", function () { if (!back.disabled) backHandler(); });
    forward.addEventListener("click", function () { if (!forward.disabled) forwardHandler(); });
    minimize.addEventListener("click", function () { perform("minimize"); });
    maximize.addEventListener("click", function () { perform("toggle-maximize"); });
    close.addEventListener("click", function () { perform("close"); });

    drag.addEventListener("mousedown", function (event) {
      if (event.button !== 0) return;
      var target = event.target;
      if (target instanceof Element && target.closest(INTERACTIVE)) return;
      event.preventDefault();
      perform(event.detail === 2 ? "toggle-maximize" : "drag");
    });

    strips.forEach(function (strip) {
      strip.el.addEventListener("mousedown", function (event) {
        if (event.button !== 0 || maximized) return;
        event.preventDefault();
        perform("resize-" + strip.edge);
      });
    });

    function onResize() {
      if (refreshTimer !== null) clearTimeout(refreshTimer);
      refreshTimer = setTimeout(function () {
        refreshTimer = null;
        perform("state");
      }, REFRESH_DELAY_MS);
    }

    var controller = {
      setNavigation: function (nav) {
        backHandler = nav.back;
        forwardHandler = nav.forward;
        back.disabled = !nav.canBack;
        forward.disabled = !nav.canForward;
      },
      dispose: function () {
        if (refreshTimer !== null) clearTimeout(refreshTimer);
        refreshTimer = null;
        window.removeEventListener("resize", onResize);
        window.removeEventListener("keydown", wrapFocus);
        bar.remove();
        style.remove();
        root.removeAttribute("data-norvo-desktop");
        delete window.__NORVO_TITLEBAR__;
      },
    };

    (document.head || root).appendChild(style);
    root.setAttribute("data-norvo-desktop", "");
    document.body.insertBefore(bar, document.body.firstChild);
    window.addEventListener("resize", onResize);
    window.addEventListener("keydown", wrapFocus);

    window.__NORVO_TITLEBAR__ = controller;
    perform("state");
    window.dispatchEvent(new Event("norvo-titlebar-ready"));
    return controller;
  }

  function start(appName, invoke) {
    var top;
    try { top = window.top === window; } catch (e) { top = false; }
    if (!top) return;
    if (!isAssetOrigin(window.location)) return;
    function go() { mountNorvoTitlebar(appName, invoke); }
    if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", go, { once: true });
    else go();
  }

  start(/*@NORVO_APP_NAME@*/, function invoke(action) {
    if (action === "close") return window.dispatchEvent(new Event("norvo-close-request"));
    // The host's command address, as every command goes; a refusal is any status but 200.
    return fetch("norvo://localhost/invoke", {
      method: "POST",
      body: JSON.stringify({ cmd: "norvo_window", args: { action: action } }),
    }).then(function (response) {
      if (response.status !== 200) throw new Error("refused");
      return response.json();
    });
  });
})();
