// Share links: the source and the input travel in the URL's fragment (the
// part after #, which the browser never sends), so nothing is kept on the
// server. "#z=..." is deflated, base64url-encoded JSON; "#j=..." the same
// without deflating (for browsers without CompressionStream).

export async function linkFor(state) {
  const json = new TextEncoder().encode(JSON.stringify(state));
  const base = location.href.replace(/#.*$/, "");
  if (typeof CompressionStream === "function") {
    const packed = await transform(json, new CompressionStream("deflate-raw"));
    return `${base}#z=${toBase64Url(packed)}`;
  }
  return `${base}#j=${toBase64Url(json)}`;
}

// The state in the page's fragment, or null when there is none or it is damaged.
export async function stateFromFragment(fragment = location.hash) {
  const found = /^#([zj])=([A-Za-z0-9_-]*)$/.exec(fragment);
  if (!found) return null;
  try {
    let bytes = fromBase64Url(found[2]);
    if (found[1] === "z") bytes = await transform(bytes, new DecompressionStream("deflate-raw"));
    const state = JSON.parse(new TextDecoder("utf-8", { fatal: true }).decode(bytes));
    return typeof state.source === "string" ? state : null;
  } catch (e) {
    return null;
  }
}

async function transform(bytes, stream) {
  const result = new Response(new Blob([bytes]).stream().pipeThrough(stream));
  return new Uint8Array(await result.arrayBuffer());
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
