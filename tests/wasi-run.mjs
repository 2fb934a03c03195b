// Runs a WebAssembly System Interface program under Node's built-in WASI, with this process's
// standard streams and arguments, and exits with its status.  Nothing else of the system is
// granted to it: no folders, no environment.
// Usage: node --no-warnings wasi-run.mjs PROGRAM.wasm [ARG...]
import { readFile } from "node:fs/promises";
import { WASI } from "node:wasi";

const [program, ...args] = process.argv.slice(2);
const wasi = new WASI({ version: "preview1", args: [program, ...args], env: {}, returnOnExit: true });
const module = await WebAssembly.compile(await readFile(program));
process.exitCode = wasi.start(await WebAssembly.instantiate(module, wasi.getImportObject()));
