// The panes and where they stand. An arrangement is a row of columns, each
// a stack of groups, each group one pane or several as tabs; between the
// columns and between the groups of a column are splitters, dragged with
// the mouse or moved with the arrow keys, their places remembered. Wide
// screens put the source (with its messages) beside the output, the NAS
// and, while stepping, the stepper; narrow screens make every pane a tab
// of one group at full width. A new pane (a test report, the registers) is
// one more entry in ARRANGEMENTS and one more <section class="pane">.

const KEY = "tavo-play:layout";
const WIDE = window.matchMedia("(min-width: 50rem)");

// A group's `when` names the mode it shows in (see setMode); a pane's
// `when` does the same for one tab.
const ARRANGEMENTS = {
  wide: [
    { size: 1, groups: [{ size: 3, panes: ["source"] }, { size: 1, panes: ["messages"] }] },
    {
      size: 1,
      groups: [
        { size: 1, panes: ["step"], when: "stepping" },
        { size: 1.1, panes: ["machine"], when: "machine" },
        { size: 1.3, panes: ["output", "nas", "test"] },
      ],
    },
  ],
  narrow: [{ size: 1, groups: [{ size: 1, panes: ["source", "output", "messages", "nas", "test", "step", "machine"] }] }],
};
const PANE_WHEN = { step: "stepping", test: "assignment", machine: "machine" };
const NAMES = {
  source: "Source", messages: "Messages", output: "Output", nas: "NAS", test: "Assignment", step: "Stepping", machine: "Machine",
};

export class Layout {
  // panes: { name: <section> }
  constructor(workspace, panes, changed = () => {}) {
    this.workspace = workspace;
    this.panes = panes;
    this.changed = changed;
    this.modes = new Set();
    this.selected = new Map(); // group key -> pane name
    this.sizes = load();
    this.tabs = new Map(); // pane name -> its tab button, when it has one
    for (const [name, pane] of Object.entries(panes)) pane.dataset.pane = name;
    WIDE.addEventListener("change", () => this.arrange());
    this.arrange();
  }

  get narrow() {
    return !WIDE.matches;
  }

  // Shows `name`: its group's tab is chosen.
  show(name) {
    const tab = this.tabs.get(name);
    if (tab && tab.hidden) return;
    if (tab) this.choose(tab.dataset.group, name);
  }

  setMode(mode, on) {
    if (on === this.modes.has(mode)) return;
    if (on) this.modes.add(mode);
    else this.modes.delete(mode);
    this.applyModes();
    this.changed();
  }

  resetSizes() {
    this.sizes = {};
    save(this.sizes);
    this.arrange();
  }

  arrange() {
    const kind = this.narrow ? "narrow" : "wide";
    this.kind = kind;
    this.tabs.clear();
    const row = [];
    ARRANGEMENTS[kind].forEach((column, c) => {
      if (c > 0) row.push(this.splitter(`${kind}/c${c}`, "vertical"));
      const stack = document.createElement("div");
      stack.className = "column";
      stack.dataset.key = `${kind}/c${c}`;
      this.grow(stack, `${kind}/c${c}`, column.size);
      column.groups.forEach((group, g) => {
        const key = `${kind}/c${c}g${g}`;
        if (g > 0) stack.append(this.splitter(key, "horizontal"));
        stack.append(this.group(key, group));
      });
      row.push(stack);
    });
    this.workspace.replaceChildren(...row);
    this.workspace.dataset.layout = kind;
    this.applyModes();
    this.changed();
  }

  group(key, { size, panes, when }) {
    const element = document.createElement("div");
    element.className = "group";
    element.dataset.key = key;
    if (when) element.dataset.when = when;
    this.grow(element, key, size);
    if (panes.length > 1) {
      const list = document.createElement("div");
      list.className = "tabs";
      list.setAttribute("role", "tablist");
      list.addEventListener("keydown", (event) => this.tabKey(event, list));
      for (const name of panes) {
        const tab = document.createElement("button");
        tab.type = "button";
        tab.id = `tab-${name}`;
        tab.className = "tab";
        tab.setAttribute("role", "tab");
        tab.setAttribute("aria-controls", this.panes[name].id);
        tab.dataset.group = key;
        tab.dataset.pane = name;
        if (PANE_WHEN[name]) tab.dataset.when = PANE_WHEN[name];
        tab.textContent = NAMES[name];
        tab.addEventListener("click", () => this.choose(key, name));
        this.tabs.set(name, tab);
        list.append(tab);
      }
      element.append(list);
    }
    for (const name of panes) {
      const pane = this.panes[name];
      pane.classList.toggle("tabbed", panes.length > 1);
      element.append(pane);
    }
    // The pane shown last stays in view when the arrangement changes.
    if (panes.includes(this.last)) this.selected.set(key, this.last);
    else if (!panes.includes(this.selected.get(key))) this.selected.set(key, panes[0]);
    return element;
  }

  choose(key, name) {
    this.selected.set(key, name);
    this.last = name;
    this.showSelected();
    this.changed();
  }

  showSelected() {
    for (const [key, chosen] of this.selected) {
      const group = this.workspace.querySelector(`.group[data-key="${key}"]`);
      if (!group) continue;
      for (const pane of group.querySelectorAll(":scope > .pane")) {
        const name = pane.dataset.pane;
        const tab = this.tabs.get(name);
        if (!tab) {
          pane.hidden = false;
          continue;
        }
        const on = name === chosen;
        pane.hidden = !on;
        tab.setAttribute("aria-selected", String(on));
        tab.tabIndex = on ? 0 : -1;
      }
    }
  }

  applyModes() {
    const active = (when) => !when || this.modes.has(when);
    for (const group of this.workspace.querySelectorAll(".group")) group.hidden = !active(group.dataset.when);
    // A splitter is only where both its sides are.
    for (const splitter of this.workspace.querySelectorAll(".splitter"))
      splitter.hidden = splitter.previousElementSibling.hidden || splitter.nextElementSibling.hidden;
    for (const [name, tab] of this.tabs) {
      tab.hidden = !active(tab.dataset.when);
      // A tab that goes away leaves its group on the first tab.
      if (tab.hidden && this.selected.get(tab.dataset.group) === name) {
        const first = [...this.tabs.values()].find((t) => t.dataset.group === tab.dataset.group && !t.hidden);
        if (first) this.selected.set(tab.dataset.group, first.dataset.pane);
      }
    }
    this.showSelected();
  }

  tabKey(event, list) {
    const tabs = [...list.querySelectorAll("[role=tab]")].filter((t) => !t.hidden);
    const at = tabs.indexOf(document.activeElement);
    if (at < 0) return;
    const next = { ArrowRight: at + 1, ArrowLeft: at - 1, Home: 0, End: tabs.length - 1 }[event.key];
    if (next === undefined) return;
    event.preventDefault();
    const tab = tabs[(next + tabs.length) % tabs.length];
    tab.focus();
    this.choose(tab.dataset.group, tab.dataset.pane);
  }

  grow(element, key, size) {
    element.style.flexGrow = String(this.sizes[key] || size);
  }

  // A splitter between the element before it and the one after it: each
  // keeps its share (flex-grow) of the room, and dragging moves room from one
  // to the other.
  splitter(key, orientation) {
    const element = document.createElement("div");
    element.className = `splitter ${orientation}`;
    element.tabIndex = 0;
    element.setAttribute("role", "separator");
    element.setAttribute("aria-orientation", orientation);
    element.setAttribute("aria-valuemin", "0");
    element.setAttribute("aria-valuemax", "100");
    element.setAttribute("aria-valuenow", "50");
    const across = orientation === "vertical" ? "width" : "height";
    const sides = () => {
      let before = element.previousElementSibling;
      while (before && before.hidden) before = before.previousElementSibling;
      let after = element.nextElementSibling;
      return [before, after];
    };
    const label = () => {
      const [before, after] = sides();
      const names = (side) => [...side.querySelectorAll(".pane")].map((p) => NAMES[p.dataset.pane]).join(", ");
      if (before && after) element.setAttribute("aria-label", `Resize: ${names(before)} | ${names(after)}`);
    };
    const share = (before, after) => {
      const a = parseFloat(before.style.flexGrow) || 1;
      const b = parseFloat(after.style.flexGrow) || 1;
      return a / (a + b);
    };
    const set = (fraction) => {
      const [before, after] = sides();
      if (!before || !after) return;
      fraction = Math.min(0.85, Math.max(0.15, fraction));
      const total = (parseFloat(before.style.flexGrow) || 1) + (parseFloat(after.style.flexGrow) || 1);
      before.style.flexGrow = String(total * fraction);
      after.style.flexGrow = String(total * (1 - fraction));
      this.sizes[before.dataset.key] = total * fraction;
      this.sizes[after.dataset.key] = total * (1 - fraction);
      element.setAttribute("aria-valuenow", String(Math.round(fraction * 100)));
      save(this.sizes);
      this.changed();
    };
    element.addEventListener("pointerdown", (event) => {
      const [before, after] = sides();
      if (!before || !after) return;
      event.preventDefault();
      element.setPointerCapture(event.pointerId);
      const start = before.getBoundingClientRect();
      const room = start[across] + after.getBoundingClientRect()[across];
      const origin = orientation === "vertical" ? start.left : start.top;
      const move = (e) => set(((orientation === "vertical" ? e.clientX : e.clientY) - origin) / room);
      const end = () => {
        element.removeEventListener("pointermove", move);
        element.removeEventListener("pointerup", end);
        element.removeEventListener("pointercancel", end);
      };
      element.addEventListener("pointermove", move);
      element.addEventListener("pointerup", end);
      element.addEventListener("pointercancel", end);
    });
    element.addEventListener("keydown", (event) => {
      const [before, after] = sides();
      if (!before || !after) return;
      const step = { ArrowLeft: -0.05, ArrowUp: -0.05, ArrowRight: 0.05, ArrowDown: 0.05 }[event.key];
      if (step === undefined) return;
      event.preventDefault();
      set(share(before, after) + step);
    });
    element.addEventListener("focus", label);
    element.addEventListener("pointerenter", label);
    queueMicrotask(() => {
      label();
      const [before, after] = sides();
      if (before && after) element.setAttribute("aria-valuenow", String(Math.round(share(before, after) * 100)));
    });
    return element;
  }
}

function load() {
  try {
    const sizes = JSON.parse(localStorage.getItem(KEY) || "{}");
    return sizes && typeof sizes === "object" ? sizes : {};
  } catch (e) {
    return {};
  }
}

function save(sizes) {
  try {
    localStorage.setItem(KEY, JSON.stringify(sizes));
  } catch (e) {
    // the sizes hold for this page only
  }
}
