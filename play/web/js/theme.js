// Light and dark: the system's choice (prefers-color-scheme) until the
// switch is used; the switch's choice is remembered in this browser.
const KEY = "tavo-play:theme";
const system = window.matchMedia("(prefers-color-scheme: dark)");

function chosen() {
  try {
    return localStorage.getItem(KEY) || "";
  } catch (e) {
    return "";
  }
}

function remember(choice) {
  try {
    if (choice) localStorage.setItem(KEY, choice);
    else localStorage.removeItem(KEY);
  } catch (e) {
    // not kept: the choice holds for this page only
  }
}

export function setUpTheme(toggle, menu, changed = () => {}) {
  const apply = () => {
    const choice = chosen();
    const dark = choice ? choice === "dark" : system.matches;
    document.documentElement.dataset.theme = dark ? "dark" : "light";
    toggle.setAttribute("aria-pressed", String(dark));
    menu.value = choice;
    changed(dark);
  };
  toggle.addEventListener("click", () => {
    remember(document.documentElement.dataset.theme === "dark" ? "light" : "dark");
    apply();
  });
  menu.addEventListener("change", () => {
    remember(menu.value);
    apply();
  });
  system.addEventListener("change", apply);
  // Another tab's switch.
  window.addEventListener("storage", (event) => {
    if (event.key === KEY) apply();
  });
  apply();
}
