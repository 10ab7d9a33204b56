// The program and its input, kept in this browser as they are typed, so
// that a reload, a closed tab or a crash loses nothing. Each tab keeps its
// own draft (its id lives in sessionStorage, which a reload keeps), so two
// tabs never write over each other's work; a new tab starts from the draft
// written last. Tabs hear of each other (BroadcastChannel) and the page
// says so. Old drafts beyond the few newest are dropped.

const PREFIX = "tavo-play:draft:";
const KEEP = 6;

export class Drafts {
  constructor(heard = () => {}) {
    this.id = tabId();
    this.heard = heard;
    this.channel = typeof BroadcastChannel === "function" ? new BroadcastChannel("tavo-play") : null;
    if (this.channel) {
      this.channel.onmessage = ({ data }) => {
        if (!data) return;
        if (data.type === "taken") {
          if (data.to === this.nonce) this.renew();
        } else if (data.id === this.id) {
          // A duplicated tab came with our id in its sessionStorage: it takes a new one.
          if (data.type === "hello") this.channel.postMessage({ type: "taken", id: this.id, to: data.nonce });
        } else if (data.type === "hello" || data.type === "saved") {
          this.heard(data);
        }
      };
      this.nonce = Math.random().toString(36).slice(2);
      this.channel.postMessage({ type: "hello", id: this.id, nonce: this.nonce });
    }
  }

  // This tab's draft, else the newest of any tab; null when there is none.
  restore() {
    const own = read(PREFIX + this.id);
    if (own) return own;
    const all = drafts();
    return all.length ? all[0].draft : null;
  }

  // Returns false when the browser would not keep it (storage full or off).
  save(draft) {
    const key = PREFIX + this.id;
    const text = JSON.stringify({ ...draft, time: Date.now() });
    for (;;) {
      try {
        localStorage.setItem(key, text);
        break;
      } catch (e) {
        // Full: the oldest draft of another tab goes first.
        const others = drafts().filter((d) => d.key !== key);
        if (others.length === 0) return false;
        localStorage.removeItem(others[others.length - 1].key);
      }
    }
    prune(KEEP);
    if (this.channel) this.channel.postMessage({ type: "saved", id: this.id });
    return true;
  }

  renew() {
    const own = read(PREFIX + this.id);
    this.id = newId();
    sessionStorage.setItem("tavo-play:tab", this.id);
    if (own) this.save(own);
  }
}

function newId() {
  return `${Date.now().toString(36)}-${Math.random().toString(36).slice(2, 8)}`;
}

function tabId() {
  try {
    let id = sessionStorage.getItem("tavo-play:tab");
    if (!id) {
      id = newId();
      sessionStorage.setItem("tavo-play:tab", id);
    }
    return id;
  } catch (e) {
    return newId();
  }
}

function read(key) {
  try {
    const draft = JSON.parse(localStorage.getItem(key));
    return draft && typeof draft.source === "string" ? draft : null;
  } catch (e) {
    return null;
  }
}

// Newest first.
function drafts() {
  const all = [];
  try {
    for (let i = 0; i < localStorage.length; i++) {
      const key = localStorage.key(i);
      if (!key || !key.startsWith(PREFIX)) continue;
      const draft = read(key);
      if (draft) all.push({ key, draft });
    }
  } catch (e) {
    return [];
  }
  return all.sort((a, b) => (b.draft.time || 0) - (a.draft.time || 0));
}

function prune(keep) {
  for (const { key } of drafts().slice(keep)) localStorage.removeItem(key);
}
