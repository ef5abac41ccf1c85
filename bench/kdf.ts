// Argon2id key derivation: the page's libsodium (WebAssembly) against native
// libsodium's crypto_pwhash, with the same parameters. Node's V8 runs the
// page's code here as a stand-in for the web view's engine.
import { spawnSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { argon2id } from '../web/vault/crypto/argon2';
import { loadSodium } from '../web/vault/crypto/sodium';
import { median } from './stats';

const RUNS = 7;
const NATIVE = fileURLToPath(new URL('../build/host/tests/sodium_interop', import.meta.url));
const PASSWORD = 'benchmark password';
const SALT = '000102030405060708090a0b0c0d0e0f';
const CASES = [
  { label: 'new vault (3 passes, 64 MiB)', opslimit: 3, memlimit: 64 * 1024 * 1024 },
  { label: 'interactive defaults (2 passes, 64 MiB)', opslimit: 2, memlimit: 64 * 1024 * 1024 },
];

function nativeTimes(opslimit: number, memlimit: number): number[] {
  const request = [{ op: 'time-pwhash', password: PASSWORD, salt: SALT, opslimit, memlimit, runs: RUNS }];
  const child = spawnSync(NATIVE, { input: JSON.stringify(request), encoding: 'utf8' });
  if (child.status !== 0) throw new Error(`sodium_interop failed: ${child.stderr}`);
  const [result] = JSON.parse(child.stdout) as Array<{ ms: number[]; error?: string }>;
  if (!result || result.error) throw new Error(`native timing failed: ${result?.error}`);
  return result.ms;
}

const sodium = await loadSodium();
console.log(`Argon2id key derivation, median of ${RUNS} runs (libsodium.js ${sodium.sodium_version_string()})`);
console.log(`Page engine stand-in: Node ${process.version} (V8 ${process.versions.v8}) running the page's WebAssembly code.`);
if (!existsSync(NATIVE)) console.log(`Native side skipped: ${NATIVE} is not built (ninja -C build/host).`);

for (const { label, opslimit, memlimit } of CASES) {
  const salt = sodium.from_hex(SALT);
  argon2id(sodium, { password: sodium.from_string(PASSWORD), salt, opslimit, memlimit });
  const web: number[] = [];
  for (let run = 0; run < RUNS; run++) {
    const start = performance.now();
    argon2id(sodium, { password: sodium.from_string(PASSWORD), salt, opslimit, memlimit });
    web.push(performance.now() - start);
  }
  const webMedian = median(web);
  console.log(`\n${label}`);
  console.log(`  page (WebAssembly, V8)      ${webMedian.toFixed(1).padStart(8)} ms`);
  if (!existsSync(NATIVE)) continue;
  const nativeMedian = median(nativeTimes(opslimit, memlimit));
  const ratio = webMedian / nativeMedian;
  console.log(`  native crypto_pwhash        ${nativeMedian.toFixed(1).padStart(8)} ms`);
  console.log(`  ratio page / native         ${ratio.toFixed(2).padStart(8)} x  (target <= 2x: ${ratio <= 2 ? 'met' : 'NOT met'})`);
}
