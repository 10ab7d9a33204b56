// Runs before the page is drawn (a classic script, not a module), so that a
// dark page never flashes light: the theme chosen with the switch, if any,
// else the system's (prefers-color-scheme). theme.js keeps it up to date.
(function () {
  var chosen = "";
  try {
    chosen = localStorage.getItem("tavo-play:theme") || "";
  } catch (e) {
    // storage switched off: follow the system
  }
  var dark = chosen ? chosen === "dark" : window.matchMedia("(prefers-color-scheme: dark)").matches;
  document.documentElement.dataset.theme = dark ? "dark" : "light";
})();
