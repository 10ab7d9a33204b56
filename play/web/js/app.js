// The page: wires the panels to the buttons, the keys and the server.
// Each panel is a module of its own that listens to the events of
// events.js; a new panel (such as a stepper) is one more module, created
// here and given its place in index.html.
import "./modes.js";
import * as api from "./api.js";
import { emit } from "./events.js";
import { save } from "./downloads.js";
import { linkViews } from "./linking.js";
import { MessagesPanel } from "./messages-panel.js";
import { NasView } from "./nas-view.js";
import { RunPanel } from "./run-panel.js";
import { linkFor, stateFromFragment } from "./share.js";
import { SourceEditor } from "./source-editor.js";

const $ = (id) => document.getElementById(id);
const say = (text) => ($("status").textContent = text);

const editor = new SourceEditor($("source"), { compile, run });
const nas = new NasView($("nas"));
const messages = new MessagesPanel(
  { list: $("diagnostics"), err: $("err"), summary: $("messages-summary") },
  (line, column) => editor.focusAt(line, column));
const runPanel = new RunPanel({ output: $("output"), screen: $("screen"), status: $("run-status") });
linkViews(editor, nas);

let chosenName = ""; // of the example or the shared program; else from PROGRAM
let latest = 0; // only the answer to the latest request is shown

function programName() {
  if (chosenName) return chosenName;
  const found = /^\s*(?:\{[^}]*\}\s*)*PROGRAM\s+([A-Za-z_][A-Za-z0-9_]*)/i.exec(editor.source());
  return found ? found[1].slice(0, 8).toUpperCase() : "PROG";
}

function showCompilation(source, name, result) {
  editor.showDiagnostics(result.diagnostics);
  nas.show(result.nas, result.map);
  messages.show(result);
  emit("compiled", { source, name, result });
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

async function compile() {
  const source = editor.source();
  const name = programName();
  const result = await request("Compiling", () => api.compile(source, name));
  if (!result) return;
  showCompilation(source, name, result);
  say(result.status === 0 ? "Compiled without errors." : `Not compiled: ${result.diagnostics.length} message(s).`);
}

async function run() {
  const source = editor.source();
  const input = $("input").value;
  const name = programName();
  runPanel.status.textContent = "Running\u2026";
  const result = await request("Running", () => api.run(source, input, name));
  if (!result) {
    runPanel.status.textContent = "Not run.";
    return;
  }
  showCompilation(source, name, result);
  if (!result.run) {
    runPanel.clear();
    runPanel.status.textContent = "Not run: the program has errors (see Messages).";
    say(`Not compiled: ${result.diagnostics.length} message(s).`);
    return;
  }
  runPanel.show(result.run);
  emit("ran", { source, input, result });
  say(`Ran: ${result.run.reason}, exit status ${result.run.exit_status}.`);
}

async function share() {
  const link = await linkFor({ source: editor.source(), input: $("input").value, name: programName() });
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
  try {
    await save(editor.source(), file, programName());
    say(`Saved ${programName()}.${file}.`);
  } catch (error) {
    say(`No ${file} file: ${error.message}`);
  }
}

function load({ source, input = "", name = "" }) {
  chosenName = /^[A-Za-z0-9_-]{1,64}$/.test(name) ? name : "";
  editor.setSource(source);
  $("input").value = input;
  runPanel.clear();
  compile();
}

async function setUpExamples() {
  const menu = $("examples");
  let list = [];
  try {
    list = await api.examples();
  } catch (error) {
    say(`No examples: ${error.message}`);
  }
  for (const example of list) menu.append(new Option(example.name, example.name));
  menu.addEventListener("change", () => {
    const example = list.find((e) => e.name === menu.value);
    if (example) load(example);
  });
  return list;
}

async function start() {
  $("compile").addEventListener("click", compile);
  $("run").addEventListener("click", run);
  $("share").addEventListener("click", share);
  for (const file of ["TVS", "NAS", "COM"]) $(`download-${file}`).addEventListener("click", () => download(file));
  $("show-all").addEventListener("change", (event) => nas.fold(!event.target.checked));
  document.addEventListener("keydown", (event) => {
    if (event.defaultPrevented || event.key !== "Enter" || !(event.ctrlKey || event.metaKey)) return;
    event.preventDefault();
    if (event.shiftKey) run();
    else compile();
  });
  window.addEventListener("hashchange", async () => {
    const state = await stateFromFragment();
    if (state) load(state);
  });

  const list = await setUpExamples();
  const shared = await stateFromFragment();
  if (shared) load(shared);
  else if (list.length > 0) {
    const first = list.find((e) => e.name === "HELLO") || list[0];
    $("examples").value = first.name;
    load(first);
  }
}

start();
