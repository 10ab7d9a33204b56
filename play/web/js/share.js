// Share links: the source and the input travel in the URL's fragment (the
// part after #, which the browser never sends), so nothing is kept on the
// server. "#z=..." is deflated, base64url-encoded JSON; "#j=..." the same
// without deflating (for browsers without CompressionStream).
//
// A link is read within bounds, whatever it holds: the fragment's length
// first, then the inflated bytes as they come (a small link can inflate a
// thousandfold), then the source and the input against the server's
// limits. A link past them is refused with a message, never half loaded.

// The server's default limits (tavo-play --max-source, --max-input): a
// server with smaller ones refuses the run itself, with its own message.
export const MAX_SOURCE = 1 << 20;
export const MAX_INPUT = 64 << 10;
// JSON of a source and an input within the limits: a character takes at
// most six bytes (\u0001; a code page 437 letter is three bytes of UTF-8).
const MAX_JSON = 6 * (MAX_SOURCE + MAX_INPUT) + 1024;
// Deflate never makes a thing larger by more than a little; base64 adds a third.
const MAX_FRAGMENT = Math.ceil((MAX_JSON * 1.01 + 1024) * 4 / 3) + 8;

export class LinkError extends Error {}

export function checkSizes({ source, input = "" }) {
  if (source.length > MAX_SOURCE)
    throw new LinkError(`the source has ${source.length.toLocaleString("en")} characters: at most ${MAX_SOURCE.toLocaleString("en")} are taken`);
  if (input.length > MAX_INPUT)
    throw new LinkError(`the input has ${input.length.toLocaleString("en")} characters: at most ${MAX_INPUT.toLocaleString("en")} are taken`);
}

export async function linkFor(state) {
  checkSizes(state);
  const json = new TextEncoder().encode(JSON.stringify(state));
  const base = location.href.replace(/#.*$/, "");
  if (typeof CompressionStream === "function") {
    const packed = await transform(json, new CompressionStream("deflate-raw"), Infinity);
    return `${base}#z=${toBase64Url(packed)}`;
  }
  return `${base}#j=${toBase64Url(json)}`;
}

// The state in the page's fragment; null when the fragment holds no link.
// Throws a LinkError that says what is wrong with a damaged or oversized one.
export async function stateFromFragment(fragment = location.hash) {
  if (!/^#[zj]=/.test(fragment)) return null;
  if (fragment.length > MAX_FRAGMENT) throw new LinkError("the link is longer than any program the playground takes");
  const found = /^#([zj])=([A-Za-z0-9_-]*)$/.exec(fragment);
  if (!found) throw new LinkError("the link is damaged (it holds characters a link of the playground never has)");
  let state;
  try {
    let bytes = fromBase64Url(found[2]);
    if (found[1] === "z") bytes = await transform(bytes, new DecompressionStream("deflate-raw"), MAX_JSON);
    else if (bytes.length > MAX_JSON) throw new LinkError("the link holds more than the playground takes");
    state = JSON.parse(new TextDecoder("utf-8", { fatal: true }).decode(bytes));
  } catch (e) {
    if (e instanceof LinkError) throw e;
    throw new LinkError("the link is damaged (cut short, or not made by the playground)");
  }
  if (!state || typeof state.source !== "string") throw new LinkError("the link holds no program");
  const input = typeof state.input === "string" ? state.input : "";
  const name = typeof state.name === "string" ? state.name : "";
  checkSizes({ source: state.source, input });
  return { source: state.source, input, name };
}

// Runs the bytes through the stream, reading at most `limit` bytes of its
// output: past that the stream is cancelled and a LinkError thrown.
async function transform(bytes, stream, limit) {
  const reader = new Blob([bytes]).stream().pipeThrough(stream).getReader();
  const parts = [];
  let size = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    size += value.length;
    if (size > limit) {
      await reader.cancel();
      throw new LinkError("the link unpacks to more than the playground takes");
    }
    parts.push(value);
  }
  const joined = new Uint8Array(size);
  let at = 0;
  for (const part of parts) {
    joined.set(part, at);
    at += part.length;
  }
  return joined;
}

function toBase64Url(bytes) {
  let binary = "";
  for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(binary).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
}

function fromBase64Url(text) {
  const binary = atob(text.replace(/-/g, "+").replace(/_/g, "/"));
  return Uint8Array.from(binary, (c) => c.charCodeAt(0));
}
