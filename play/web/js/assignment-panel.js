// The Assignment pane: the assignment chosen in the menu (its title, its
// description, the cases it shows with their input and the output
// expected) and what the last Test found: each shown case's verdict and,
// for a failure, its difference as tavo-test tells it; the hidden cases
// only as counted. Results that no longer fit the source are marked old.
import { printable } from "./messages-panel.js";

const VERDICT_CLASS = { pass: "pass", "not run": "waiting" };

export class AssignmentPanel {
  // elements: { title, description, cases, hidden, summary, note }
  constructor(elements) {
    Object.assign(this, elements);
    this.assignment = null;
  }

  show(assignment) {
    this.assignment = assignment;
    this.title.textContent = assignment.title;
    this.description.replaceChildren(...markdownText(assignment.description));
    this.cases.replaceChildren(...assignment.cases.map((c) => this.caseItem(c)));
    this.hidden.textContent = assignment.hidden > 0
      ? `and ${assignment.hidden} hidden ${assignment.hidden === 1 ? "case" : "cases"}: Test tells how many pass, not what they are.`
      : "";
    this.setSummary("Not tested yet: Test runs the program on every case.", "");
    this.markOld("");
  }

  caseItem(c) {
    const item = document.createElement("li");
    item.className = "test-case";
    item.dataset.case = c.name;
    const head = document.createElement("div");
    head.className = "case-head";
    const name = document.createElement("span");
    name.className = "case-name";
    name.textContent = c.name;
    const verdict = document.createElement("span");
    verdict.className = "verdict";
    verdict.textContent = "not run";
    verdict.dataset.verdict = "not run";
    head.append(name, verdict);
    const given = document.createElement("details");
    const summary = document.createElement("summary");
    summary.textContent = "Input and the output expected";
    given.append(summary, labelled("Input", c.input || "(none)"));
    if (c.output !== undefined) given.append(labelled("Output expected", c.output));
    if (c.screen !== undefined) given.append(labelled("Screen expected", c.screen));
    const difference = document.createElement("pre");
    difference.className = "difference";
    difference.hidden = true;
    difference.tabIndex = 0;
    item.append(head, difference, given);
    return item;
  }

  setSummary(text, state) {
    this.summary.textContent = text;
    this.summary.dataset.state = state;
  }

  // Before a Test's answer, and when it had no results.
  waiting(text) {
    this.setSummary(text, "waiting");
  }

  // A Test's answer: { cases: [{case, verdict, detail?}], hidden: {total, passed}, passed, failed }.
  showResults(test) {
    this.markOld("");
    if (test.problem) {
      this.setSummary(`Not tested: ${firstLine(test.problem)}`, "failed");
      return;
    }
    for (const item of this.cases.children) {
      const found = test.cases.find((c) => c.case === item.dataset.case);
      const verdict = item.querySelector(".verdict");
      const difference = item.querySelector(".difference");
      verdict.textContent = found ? found.verdict : "not run";
      verdict.dataset.verdict = found ? found.verdict : "not run";
      verdict.className = `verdict ${VERDICT_CLASS[verdict.dataset.verdict] || "failed"}`;
      difference.textContent = found && found.detail ? printable(found.detail) : "";
      difference.hidden = !difference.textContent;
    }
    const total = test.passed + test.failed;
    const shown = test.cases.length;
    const shownPassed = test.cases.filter((c) => c.verdict === "pass").length;
    let text = `${test.passed} of ${total} ${total === 1 ? "case passes" : "cases pass"}`;
    if (test.hidden.total > 0) text += ` (${shownPassed} of ${shown} shown, ${test.hidden.passed} of ${test.hidden.total} hidden)`;
    this.setSummary(`${text}.`, test.failed === 0 ? "passed" : "failed");
  }

  // A note over results that no longer fit ("" removes it).
  markOld(note) {
    this.note.textContent = note;
    this.note.hidden = !note;
    this.cases.classList.toggle("stale", Boolean(note));
  }

  get tested() {
    return this.summary.dataset.state === "passed" || this.summary.dataset.state === "failed";
  }
}

function labelled(label, text) {
  const part = document.createElement("div");
  part.className = "case-part";
  const title = document.createElement("span");
  title.className = "case-label";
  title.textContent = label;
  const body = document.createElement("pre");
  body.textContent = printable(text);
  part.append(title, body);
  return part;
}

function firstLine(text) {
  return String(text).split("\n")[0];
}

// Markdown shown as text: paragraphs, lists, headings as plain headings,
// code blocks and `code` in code style; nothing of it becomes markup of its
// own (no HTML, no links).
export function markdownText(markdown) {
  const blocks = [];
  const lines = String(markdown).replace(/\r\n?/g, "\n").split("\n");
  let paragraph = [];
  let list = null;
  const endParagraph = () => {
    if (paragraph.length) blocks.push(withCode("p", paragraph.join(" ")));
    paragraph = [];
  };
  const endList = () => {
    if (list) blocks.push(list);
    list = null;
  };
  for (let i = 0; i < lines.length; i++) {
    const line = lines[i];
    if (/^\s*```/.test(line)) {
      endParagraph();
      endList();
      const code = [];
      for (i++; i < lines.length && !/^\s*```/.test(lines[i]); i++) code.push(lines[i]);
      const pre = document.createElement("pre");
      const inner = document.createElement("code");
      inner.textContent = code.join("\n");
      pre.append(inner);
      blocks.push(pre);
      continue;
    }
    const heading = /^#{1,6}\s+(.*)$/.exec(line);
    const item = /^\s*[-*]\s+(.*)$/.exec(line);
    if (heading) {
      endParagraph();
      endList();
      blocks.push(withCode("h4", heading[1]));
    } else if (item) {
      endParagraph();
      if (!list) list = document.createElement("ul");
      list.append(withCode("li", item[1]));
    } else if (line.trim() === "") {
      endParagraph();
      endList();
    } else if (list && /^\s+/.test(line)) {
      list.lastChild.append(document.createTextNode(" "), ...withCode("span", line.trim()).childNodes);
    } else {
      endList();
      paragraph.push(line.trim());
    }
  }
  endParagraph();
  endList();
  return blocks;
}

// An element with the text, `code` spans in code style.
function withCode(tag, text) {
  const element = document.createElement(tag);
  text.split(/(`[^`]+`)/).forEach((part, i) => {
    if (i % 2 === 1) {
      const code = document.createElement("code");
      code.textContent = part.slice(1, -1);
      element.append(code);
    } else if (part) {
      element.append(document.createTextNode(part));
    }
  });
  return element;
}
