// Runs a WebAssembly System Interface program under Node's built-in WASI, with this process's
// standard streams and arguments, and exits with its status.  Nothing else of the system is
// granted to it: no folders, no environment.  wasiImport, not getImportObject, which Node 18
// lacks; loaded synchronously, so that Node waits for input only when the program does.
// Usage: node --no-warnings wasi-run.mjs PROGRAM.wasm [ARG...]
import { readFileSync } from "node:fs";
import { WASI } from "node:wasi";

const [program, ...args] = process.argv.slice(2);
const wasi = new WASI({ version: "preview1", args: [program, ...args], env: {}, returnOnExit: true });
const module = new WebAssembly.Module(readFileSync(program));
const imports = { wasi_snapshot_preview1: wasi.wasiImport };
process.exitCode = wasi.start(new WebAssembly.Instance(module, imports));
