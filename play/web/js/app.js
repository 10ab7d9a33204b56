// The page: wires the panes to the buttons, the keys and the server. Each
// pane is a module of its own that listens to the events of events.js; a
// new pane is one more module, created here, given its <section> in
// index.html and its place in layout.js.
import "./modes.js";
import * as api from "./api.js";
import { AssignmentPanel } from "./assignment-panel.js";
import { Drafts } from "./drafts.js";
import { emit } from "./events.js";
import { save } from "./downloads.js";
import { Layout } from "./layout.js";
import { linkViews } from "./linking.js";
import { MessagesPanel, messagesOf, summaryText } from "./messages-panel.js";
import { NasView } from "./nas-view.js";
import { RunPanel } from "./run-panel.js";
import { LinkError, linkFor, stateFromFragment } from "./share.js";
import { SourceEditor } from "./source-editor.js";
import { Stepper } from "./stepper.js";
import { setUpTheme } from "./theme.js";

const $ = (id) => document.getElementById(id);
const say = (text) => ($("status").textContent = text);
const SETTINGS = "tavo-play:settings";

const editor = new SourceEditor($("source"), { compile: () => compile(), run: () => run() });
const nas = new NasView($("nas"));
const layout = new Layout($("workspace"), {
  source: $("source-pane"), messages: $("messages-pane"), output: $("output-pane"), nas: $("nas-pane"), test: $("test-pane"),
  step: $("step-pane"), machine: $("machine-pane"),
}, () => refreshEditors());
const settings = loadSettings();
const messageActions = {
  goTo: (m) => {
    layout.show("source");
    editor.focusAt(m.line, m.column);
  },
  apply: (fix) => {
    editor.applyEdits(fix.edits || []);
    compile();
  },
  silence: (m) => {
    settings.warnings_off = [...new Set([...settings.warnings_off, m.name])];
    settingsChanged();
  },
};
const messages = new MessagesPanel({ list: $("diagnostics"), err: $("err"), summary: $("messages-summary") }, messageActions);
const runPanel = new RunPanel(
  { output: $("output"), screen: $("screen"), status: $("run-status"), note: $("output-note") },
  (line) => answerRead(line));
const assignmentPanel = new AssignmentPanel({
  title: $("assignment-title"), description: $("assignment-description"), cases: $("test-cases"), hidden: $("hidden-cases"),
  summary: $("test-summary"), note: $("test-note"),
});
const drafts = new Drafts(() => otherTab());
linkViews(editor, nas);
const stepper = new Stepper(
  {
    buttons: {
      step: $("step"), over: $("step-over"), instruction: $("step-instruction"), go: $("continue"), stop: $("stop"),
      save: $("save-trace"),
    },
    status: $("step-status"),
    source: $("step-source"),
    variables: $("variables"),
    stack: $("call-stack"),
    table: $("trace-table"),
    machine: {
      instruction: $("machine-instruction"), head: $("registers-head"), registers: $("registers"), stack: $("machine-stack"),
    },
  },
  {
    editor,
    nas,
    program: () => ({ source: editor.source(), input: $("input").value, name: programName() }),
    showCompilation: (source, name, result) => showCompilation(source, name, result),
    showRun: (r) => {
      runPanel.show(r);
      layout.show("output"); // the run is over: its output and screen
      ranWith = { source: editor.source(), input: $("input").value };
    },
    showOutputSoFar: (text) => {
      runPanel.markOld("");
      runPanel.showOutput(text);
      runPanel.setStatus("Output so far, at the step shown.", "stepping");
    },
    say: (text) => say(text),
    stepping: (on) => {
      document.body.classList.toggle("stepping", on);
      layout.setMode("stepping", on);
      if (on && layout.narrow) layout.show("step");
    },
    byInstruction: (on) => {
      layout.setMode("machine", on);
      if (on && layout.narrow) layout.show("machine");
    },
  });

let examples = [];
let assignments = [];
let assignment = null; // the assignment chosen in the menu
let testedSource = null; // the source the Test results are of
let chosenName = ""; // of the example or the shared program; else from PROGRAM
let loadedExample = ""; // the example the source came from
let compiledSource = null; // the source the messages are of
let ranWith = null; // { source, input } of the output shown
let latest = 0; // only the answer to the latest request is shown
let startNote = ""; // said with the first compilation's verdict

function refreshEditors() {
  for (const view of [editor, nas]) if (view.cm.getWrapperElement().offsetParent) view.cm.refresh();
}
new ResizeObserver(() => refreshEditors()).observe($("workspace"));

function programName() {
  if (chosenName) return chosenName;
  const found = /^\s*(?:\{[^}]*\}\s*)*PROGRAM\s+([A-Za-z_][A-Za-z0-9_]*)/i.exec(editor.source());
  return found ? found[1].slice(0, 8).toUpperCase() : "PROG";
}

function showCompilation(source, name, result) {
  const list = messagesOf(result);
  editor.showMessages(list, messageActions);
  nas.show(result.nas, result.map);
  messages.show(result, list);
  compiledSource = source;
  emit("compiled", { source, name, result });
  return list;
}

async function request(what, call) {
  const ticket = ++latest;
  say(`${what}\u2026`);
  try {
    const result = await call();
    return ticket === latest ? result : null;
  } catch (error) {
    if (ticket === latest) say(`${what} failed: ${error.message}`);
    return null;
  }
}

function verdict(list, result) {
  return result.status === 0 ? (list.length ? `Compiled, with ${summaryText(list, false)}` : "Compiled without errors.")
    : `Not compiled: ${summaryText(list, result.aborted)} See the messages under their lines.`;
}

async function compile() {
  const source = editor.source();
  const name = programName();
  const result = await request("Compiling", () => api.compile(source, name));
  if (!result) return;
  const list = showCompilation(source, name, result);
  say(startNote ? `${startNote} ${verdict(list, result)}` : verdict(list, result));
  startNote = "";
  if (result.status !== 0 && layout.narrow) layout.show("source");
  return verdict(list, result);
}

// The whole run again: with the input so far (and a line just typed).
async function run() {
  if (stepper.active) stepper.stop("Stopped: Run runs the whole program.");
  const source = editor.source();
  const input = $("input").value;
  const name = programName();
  if (runPanel.output.textContent || runPanel.waiting) runPanel.markOld("Running again\u2026 (this is the previous run's output)");
  runPanel.setStatus("Running\u2026", "running");
  const result = await request("Running", () => api.run(source, input, name));
  if (!result) {
    runPanel.setStatus("Not run: see the line at the top.", "error");
    return;
  }
  const list = showCompilation(source, name, result);
  if (!result.run) {
    runPanel.clear("Not run: the program has errors (see Messages).");
    runPanel.setStatus("Not run: the program has errors (see Messages).", "error");
    say(verdict(list, result));
    layout.show(layout.narrow ? "source" : "output");
    return;
  }
  runPanel.show(result.run);
  ranWith = { source, input };
  layout.show("output");
  emit("ran", { source, input, result });
  if (result.run.reason === "waiting for input") {
    say("The program waits for input: type its line in the output, then Enter.");
    const inEditor = $("source").contains(document.activeElement);
    if (!inEditor) runPanel.readLine.focus();
  } else {
    say(`Ran: ${result.run.reason}, exit status ${result.run.exit_status}.`);
  }
}

// The assignment's cases, run on the server on this source as tavo-test
// runs them.
async function test() {
  if (!assignment) return;
  if (stepper.active) stepper.stop("Stopped: Test runs the program on the assignment's cases.");
  const source = editor.source();
  const name = programName();
  assignmentPanel.waiting("Testing\u2026");
  layout.show("test");
  const result = await request("Testing", () => api.test(assignment.id, source, name));
  if (!result) {
    assignmentPanel.waiting("Not tested: see the line at the top.");
    return;
  }
  const list = showCompilation(source, name, result);
  if (!result.test) {
    assignmentPanel.waiting("Not tested: the program has errors (see Messages).");
    say(verdict(list, result));
    if (layout.narrow) layout.show("source");
    return;
  }
  assignmentPanel.showResults(result.test);
  testedSource = source;
  layout.show("test");
  say(`Tested: ${assignmentPanel.summary.textContent}`);
}

// A line typed where the program waits: it joins the input, and the
// program runs again from the start with all of it (the programs are
// deterministic, so the run goes on where it stopped).
function answerRead(line) {
  const box = $("input");
  const before = box.value;
  box.value = before + (before === "" || before.endsWith("\n") ? "" : "\n") + line + "\n";
  keepDraft();
  if (stepper.active) stepper.again();
  else run().then(() => {
    if (runPanel.waiting) runPanel.readLine.focus();
  });
}

async function share() {
  $("files-menu").open = false;
  let link;
  try {
    link = await linkFor({ source: editor.source(), input: $("input").value, name: programName() });
  } catch (error) {
    say(`No link: ${error.message}.`);
    return;
  }
  history.replaceState(null, "", link);
  const field = $("share-link");
  field.value = link;
  $("share-box").hidden = false;
  field.focus();
  field.select();
  try {
    await navigator.clipboard.writeText(link);
    say("The link is copied: it holds the source and the input.");
  } catch (e) {
    say("The link holds the source and the input: copy it from the box.");
  }
}

async function download(file) {
  $("files-menu").open = false;
  try {
    await save(editor.source(), file, programName());
    say(`Saved ${programName()}.${file}.`);
  } catch (error) {
    say(`No ${file} file: ${error.message}`);
  }
}

// --- the program: loaded, kept, compared with the examples ----------------

const sameText = (a, b) => a.replace(/\r\n?/g, "\n") === b.replace(/\r\n?/g, "\n");

function load({ source, input = "", name = "", example = "" }, { keepUndo = true } = {}) {
  chosenName = /^[A-Za-z0-9_-]{1,64}$/.test(name) ? name : "";
  loadedExample = example;
  if (stepper.active) stepper.stop("");
  editor.setSource(source, { keepUndo });
  $("input").value = input;
  runPanel.clear();
  ranWith = null;
  showExampleState();
  keepDraft();
  return compile();
}

// The menu names the example the source is, or says that it is the
// student's own (an edited example says which).
function showExampleState() {
  const menu = $("examples");
  const own = $("own-program");
  const source = editor.source();
  const match = examples.find((e) => sameText(e.source, source));
  if (match) {
    menu.value = match.name;
    own.textContent = "your program";
  } else {
    own.textContent = loadedExample ? `${loadedExample}, edited` : "your program";
    menu.value = "";
  }
  $("program-name").textContent = `${programName()}.TVS` + (match ? "" : loadedExample ? " (edited)" : "");
}

function edited() {
  const source = editor.source();
  return source.trim() !== "" && !examples.some((e) => sameText(e.source, source)) &&
    !assignments.some((a) => sameText(a.start, source));
}

// Asks before a program is loaded over an edit; true to go on.
async function mayReplace(what, confirm) {
  if (!edited()) return true;
  const dialog = $("replace-dialog");
  $("replace-text").textContent = `Load ${what} over your program? Your program stays one Undo (Ctrl-Z) away in the editor.`;
  $("replace-confirm").textContent = confirm;
  dialog.returnValue = "";
  dialog.showModal();
  $("replace-keep").focus();
  const answer = await new Promise((resolve) => dialog.addEventListener("close", () => resolve(dialog.returnValue), { once: true }));
  if (answer === "replace") return true;
  say("Your program is kept.");
  return false;
}

async function chooseExample(example) {
  if (!(await mayReplace(`the example ${example.name}`, "Load the example"))) {
    showExampleState();
    return;
  }
  const compiled = await load({ ...example, example: example.name });
  if (compiled) say(`Loaded the example ${example.name}; Undo (Ctrl-Z) in the editor brings it back. ${compiled}`);
}

let draftTimer = 0;
function keepDraft() {
  clearTimeout(draftTimer);
  draftTimer = setTimeout(() => {
    const kept = drafts.save({ source: editor.source(), input: $("input").value, name: chosenName, example: loadedExample,
      assignment: assignment ? assignment.id : "" });
    if (!kept) say("This browser does not keep the program (its storage is full or switched off): save it with Share & save.");
  }, 250);
}
window.addEventListener("pagehide", () => {
  if (draftTimer) {
    clearTimeout(draftTimer);
    drafts.save({ source: editor.source(), input: $("input").value, name: chosenName, example: loadedExample,
      assignment: assignment ? assignment.id : "" });
  }
});

let toldOfOtherTab = false;
function otherTab() {
  if (toldOfOtherTab) return;
  toldOfOtherTab = true;
  const notice = $("other-tab");
  notice.textContent = "The playground is open in another tab too. Each tab keeps its own program: neither writes over the other.";
  notice.hidden = false;
}

// Results that no longer fit the source or the input are marked as old.
function sourceChanged() {
  keepDraft();
  showExampleState();
  if (compiledSource !== null && editor.source() !== compiledSource) {
    editor.clearMessages();
    messages.markOld();
  }
  markOldRun();
  if (testedSource !== null && editor.source() !== testedSource)
    assignmentPanel.markOld("The source changed after this Test: Test again for the new program's verdicts.");
  else if (testedSource !== null) assignmentPanel.markOld("");
}

function markOldRun() {
  if (!ranWith || stepper.active) return;
  if (editor.source() !== ranWith.source)
    runPanel.markOld("The source changed after this run: Run shows the new program's output.");
  else if ($("input").value !== ranWith.input) runPanel.markOld("The input changed after this run: Run uses the new input.");
  else runPanel.markOld("");
}

// --- settings ---------------------------------------------------------------

function loadSettings() {
  let kept = {};
  try {
    kept = JSON.parse(localStorage.getItem(SETTINGS) || "{}") || {};
  } catch (e) {
    kept = {};
  }
  return {
    all_messages: kept.all_messages === true,
    warnings_off: Array.isArray(kept.warnings_off) ? kept.warnings_off.filter((w) => typeof w === "string") : [],
  };
}

function showSettings() {
  $("all-messages").checked = settings.all_messages;
  $("warnings-off-list").textContent = settings.warnings_off.length ? settings.warnings_off.join(", ") : "none";
  $("warnings-on").disabled = settings.warnings_off.length === 0;
  api.setExtras(settings);
}

function settingsChanged() {
  try {
    localStorage.setItem(SETTINGS, JSON.stringify(settings));
  } catch (e) {
    // they hold for this page only
  }
  showSettings();
  compile();
}

// --- start ------------------------------------------------------------------

async function fromLink() {
  try {
    return await stateFromFragment();
  } catch (error) {
    if (!(error instanceof LinkError)) throw error;
    startNote = `This link is not loaded: ${error.message}.`;
    say(startNote);
    return null;
  } finally {
    // A reload brings back what is typed from now on, not the link again.
    if (/^#[zj]=/.test(location.hash)) history.replaceState(null, "", location.pathname + location.search);
  }
}

async function setUpExamples() {
  const menu = $("examples");
  try {
    examples = await api.examples();
  } catch (error) {
    say(`No examples: ${error.message}`);
  }
  for (const example of examples) menu.append(new Option(example.name, example.name));
  menu.addEventListener("change", () => {
    const example = examples.find((e) => e.name === menu.value);
    if (example) chooseExample(example);
    else showExampleState();
  });
}

// The assignment menu, when the server has assignments (tavo-play
// --assignments): choosing one loads its starting program and shows it in
// the Assignment pane; Test runs its cases.
async function setUpAssignments() {
  try {
    assignments = await api.assignments();
  } catch (error) {
    assignments = []; // a server without assignments
  }
  if (!Array.isArray(assignments) || assignments.length === 0) {
    assignments = [];
    return;
  }
  const menu = $("assignments");
  for (const a of assignments) menu.append(new Option(a.title, a.id));
  $("assignment-choice").hidden = false;
  menu.addEventListener("change", () => chooseAssignment(menu.value, { load: true }));
}

async function chooseAssignment(id, { load: loadStart }) {
  const chosen = assignments.find((a) => a.id === id) || null;
  if (chosen && loadStart && !sameText(chosen.start, editor.source()) &&
      !(await mayReplace(`the starting program of "${chosen.title}"`, "Load the starting program"))) {
    $("assignments").value = assignment ? assignment.id : "";
    return;
  }
  assignment = chosen;
  testedSource = null;
  $("assignments").value = chosen ? chosen.id : "";
  $("test").hidden = !chosen;
  layout.setMode("assignment", Boolean(chosen));
  if (!chosen) {
    keepDraft();
    say("No assignment chosen.");
    return;
  }
  assignmentPanel.show(chosen);
  layout.show("test");
  if (loadStart && !sameText(chosen.start, editor.source())) {
    const compiled = await load({ source: chosen.start });
    if (compiled) say(`The assignment "${chosen.title}": its starting program is loaded. ${compiled}`);
  } else {
    keepDraft();
    say(`The assignment "${chosen.title}": Test runs its cases on your program.`);
  }
}

async function start() {
  $("compile").addEventListener("click", compile);
  $("test").addEventListener("click", test);
  $("run").addEventListener("click", run);
  $("share").addEventListener("click", share);
  for (const file of ["TVS", "NAS", "COM"]) $(`download-${file}`).addEventListener("click", () => download(file));
  $("show-all").addEventListener("change", (event) => nas.fold(!event.target.checked));
  $("input").addEventListener("input", () => {
    keepDraft();
    markOldRun();
  });
  $("all-messages").addEventListener("change", (event) => {
    settings.all_messages = event.target.checked;
    settingsChanged();
  });
  $("warnings-on").addEventListener("click", () => {
    settings.warnings_off = [];
    settingsChanged();
  });
  $("reset-layout").addEventListener("click", () => layout.resetSizes());
  setUpTheme($("theme"), $("theme-choice"));
  showSettings();
  document.addEventListener("keydown", (event) => {
    if (event.key === "Escape") for (const menu of document.querySelectorAll("details.menu[open]")) menu.open = false;
    if (event.defaultPrevented || event.key !== "Enter" || !(event.ctrlKey || event.metaKey)) return;
    event.preventDefault();
    if (event.shiftKey) run();
    else compile();
  });
  // A menu closes when the click is elsewhere.
  document.addEventListener("click", (event) => {
    for (const menu of document.querySelectorAll("details.menu[open]")) if (!menu.contains(event.target)) menu.open = false;
  });
  window.addEventListener("hashchange", async () => {
    const state = await fromLink();
    if (state) {
      const compiled = await load(state);
      if (compiled) say(`Loaded the program of the link; Undo (Ctrl-Z) in the editor brings back what was there. ${compiled}`);
    }
  });

  await setUpExamples();
  await setUpAssignments();
  const shared = await fromLink();
  const kept = drafts.restore();
  if (kept) {
    // What this browser kept comes first, so that a link opened over it
    // leaves it one Undo away.
    chosenName = kept.name || "";
    loadedExample = kept.example || "";
    editor.setSource(kept.source);
    $("input").value = kept.input || "";
  }
  editor.cm.on("change", sourceChanged);
  if (kept && kept.assignment && !shared) await chooseAssignment(kept.assignment, { load: false });
  if (shared) load(shared);
  else if (kept) {
    showExampleState();
    const when = kept.time ? new Date(kept.time).toLocaleTimeString("en-GB", { hour: "2-digit", minute: "2-digit" }) : "";
    startNote = `${startNote} Your program is back as you left it${when ? ` (kept at ${when})` : ""}.`.trim();
    compile();
  } else if (examples.length > 0) {
    const first = examples.find((e) => e.name === "HELLO") || examples[0];
    load({ ...first, example: first.name }, { keepUndo: false });
  } else {
    compile();
  }
}

start();
