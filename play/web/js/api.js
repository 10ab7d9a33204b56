// The server's JSON API: each call resolves to the decoded answer, or
// rejects with an Error whose message is the server's own explanation.

// Fields sent with every compilation (the message settings): a server
// that does not know them ignores them.
let extras = {};
export function setExtras(fields) {
  extras = { ...fields };
}

async function post(path, body) {
  const response = await fetch(path, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify({ ...extras, ...body }),
  });
  if (!response.ok) throw await failure(response);
  return response;
}

async function failure(response) {
  let message = `the server answered ${response.status} ${response.statusText}`;
  try {
    const body = await response.json();
    if (body && body.error) message = body.error;
  } catch (e) {
    // not JSON: keep the status line
  }
  const error = new Error(message);
  error.status = response.status;
  error.retryAfter = response.headers.get("Retry-After");
  return error;
}

export async function compile(source, name) {
  return (await post("api/compile", { source, name })).json();
}

export async function run(source, input, name) {
  return (await post("api/run", { source, input, name })).json();
}

// The compilation, and when it succeeded the run recorded step by step.
export async function trace(source, input, name) {
  return (await post("api/trace", { source, input, name })).json();
}

// file: "TVS", "NAS" or "COM"; resolves to a Blob of the file's bytes.
export async function download(source, file, name) {
  return (await post("api/download", { source, file, name })).blob();
}

export async function examples() {
  const response = await fetch("api/examples");
  if (!response.ok) throw await failure(response);
  return response.json();
}

// The assignments of the server (an empty list when it has none).
export async function assignments() {
  const response = await fetch("api/assignments");
  if (!response.ok) throw await failure(response);
  return response.json();
}

// The compilation, and when it succeeded "test": the assignment's cases run
// on the program.
export async function test(assignment, source, name) {
  return (await post("api/test", { assignment, source, name })).json();
}
