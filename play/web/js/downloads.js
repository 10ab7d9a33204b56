// Saving the program's files: NAME.TVS (code page 437, CR LF), NAME.NAS and
// NAME.COM, each made by the server from the current source.
import * as api from "./api.js";

export async function save(source, file, name) {
  const blob = await api.download(source, file, name);
  const url = URL.createObjectURL(blob);
  const link = document.createElement("a");
  link.href = url;
  link.download = `${name}.${file}`;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 10000);
}
