// Prints what a user waits for and what the app costs, in the real desktop
// app under Xvfb: process start to the first screen drawn (the welcome and
// the unlock screen), the click on "Unlock" to the dashboard drawn in a vault
// of 10 documents and one of 10,000 in the same run, the memory (PSS) of the
// app and its web-engine processes with the notes page open at both sizes,
// a search over 10,000 documents, and the size of the script the first
// screen loads against its budget.
import { readdirSync, readFileSync, rmSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { brotliCompressSync } from 'node:zlib';
import { type DesktopApp, VirtualDisplay } from '../e2e/desktop/desktopApp';
import { createVaultThroughScreens, prepareVaultWorkspace, type VaultWorkspace } from '../e2e/desktop/vaultWorkspace';
import { pagePrelude } from './pagePrelude';
import { fillVault } from './sealedVault';
import { median, printRow } from './stats';

const RUNS = Number(process.env.BENCH_APP_RUNS ?? 7);
const MEMORY_RUNS = Number(process.env.BENCH_APP_MEMORY_RUNS ?? 3);
const LARGE = 10_000;
const PASSWORD = 'app bench password';
const START_TARGET_MS = 1000;
const UNLOCK_EXTRA_TARGET_MS = 300;
const MEMORY_TARGET_MB = 300;
const SEARCH_TARGET_MS = 100;
/** The first screen's script: the entry chunk and what it imports before anything runs. */
const FIRST_SCRIPT_BUDGET_KIB = 600;
const SEARCH_DELAY_MS = 300;
const WEB_DIST = resolve(import.meta.dirname, '../build/web');

function verdict(value: number, target: number, unit: string): string {
  return `  (target ≤ ${target} ${unit}: ${value <= target ? 'met' : 'MISSED'})`;
}

function report(label: string, values: number[], unit = 'ms', target?: number): void {
  const figure = median(values);
  const shown = unit === 'ms' ? figure.toFixed(0) : figure.toFixed(1);
  printRow(label, `${shown} ${unit}  [${values.map((v) => v.toFixed(0)).join(', ')}]${target === undefined ? '' : verdict(figure, target, unit)}`, 74);
}

// --- the script the first screen needs ------------------------------------------------------

/** The entry script of index.html and the chunks it preloads, with their sizes raw and compressed. */
function firstScript(): { files: string[]; raw: number; brotli: number } {
  const html = readFileSync(join(WEB_DIST, 'index.html'), 'utf8');
  const files = [...html.matchAll(/(?:src|href)="\/(assets\/[^"]+\.js)"/g)].map((match) => match[1]!);
  let raw = 0;
  let brotli = 0;
  for (const file of files) {
    const bytes = readFileSync(join(WEB_DIST, file));
    raw += bytes.length;
    brotli += brotliCompressSync(bytes).length;
  }
  return { files, raw, brotli };
}

// --- memory -----------------------------------------------------------------------------------

/** The process and every process below it. */
function processTree(root: number): number[] {
  const children = new Map<number, number[]>();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      children.set(parent, [...(children.get(parent) ?? []), Number(entry)]);
    } catch {
      // Gone meanwhile.
    }
  }
  const tree: number[] = [];
  const visit = (pid: number) => {
    tree.push(pid);
    for (const child of children.get(pid) ?? []) visit(child);
  };
  visit(root);
  return tree;
}

/** Proportional set size of the app and its web-engine processes, in MiB, and the part of each. */
function pssOf(root: number): { total: number; parts: { pid: number; name: string; mib: number }[] } {
  const parts = processTree(root).map((pid) => {
    try {
      const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
      const kib = Number(/^Pss:\s+(\d+) kB/m.exec(rollup)?.[1] ?? 0);
      const command = readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0');
      const type = command.find((arg) => arg.startsWith('--type='))?.slice(7);
      return { pid, name: type ?? command[0]!.split('/').pop()!, mib: kib / 1024 };
    } catch {
      return { pid, name: 'gone', mib: 0 };
    }
  });
  return { total: parts.reduce((sum, part) => sum + part.mib, 0), parts };
}

// --- in-page helpers ------------------------------------------------------------------------

// The page prelude, with the next paint of an element marked elementtiming="<identifier>" after "since".
const prelude = `${pagePrelude};
  window.__painted = (identifier, since) => new Promise((done) => {
    const observer = new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) {
        if (entry.identifier === identifier && entry.renderTime > since) {
          observer.disconnect();
          done(entry.renderTime);
        }
      }
    });
    observer.observe({ type: 'element', buffered: true });
  });
  true`;

/** From the spawn of the process to the first paint of the screen marked `identifier`. */
async function timeToScreen(launch: () => Promise<DesktopApp>, identifier: string): Promise<{ app: DesktopApp; ms: number }> {
  const spawned = performance.timeOrigin + performance.now();
  const app = await launch();
  const painted = await app.evaluate<number>(`(async () => {
    ${prelude};
    return performance.timeOrigin + (await __painted(${JSON.stringify(identifier)}, 0));
  })()`);
  return { app, ms: painted - spawned };
}

/** The click on "Unlock" to the dashboard drawn, from the unlock screen of the vault at `vaultDir`. */
const unlockOnce = (vaultDir: string) => `(async () => {
  const vault = __store('vault');
  if (vault.isUnlocked) await vault.lock();
  if (vault.vaultRoot !== ${JSON.stringify(vaultDir)}) await vault.setVaultRoot(${JSON.stringify(vaultDir)});
  await __router.push('/unlock-vault');
  await __until(() => !!document.querySelector('[data-testid=unlock-password]'));
  const field = document.querySelector('[data-testid=unlock-password]');
  field.value = ${JSON.stringify(PASSWORD)};
  field.dispatchEvent(new Event('input'));
  await __frame();
  const start = performance.now();
  document.querySelector('[data-testid=unlock-submit]').click();
  return (await __painted('dashboard', start)) - start;
})()`;

/** Types a query into the open search dialog; gives the keystroke to the painted results (the quiet period included). */
const searchOnce = (query: string) => `(async () => {
  const field = document.querySelector('[data-testid=global-search-input]');
  field.value = '';
  field.dispatchEvent(new Event('input'));
  await __until(() => !document.querySelector('[data-testid=global-search-summary]'));
  await new Promise((done) => setTimeout(done, ${SEARCH_DELAY_MS + 50}));
  await __frame();
  const start = performance.now();
  field.value = ${JSON.stringify(query)};
  field.dispatchEvent(new Event('input'));
  await __until(() => !document.querySelector('[data-testid=global-search-searching]') && !!document.querySelector('[data-testid=global-search-summary], [data-testid=global-search-empty]'));
  await __frame();
  return performance.now() - start;
})()`;

function documentBody(name: string, index: number): string {
  const words = `${name} note ${index % 97 === 0 ? 'rare-needle' : 'common'} text`;
  return JSON.stringify({ type: 'doc', content: [{ type: 'heading', attrs: { level: 1 }, content: [{ type: 'text', text: name }] }, { type: 'paragraph', content: [{ type: 'text', text: words }] }] });
}

/** Two vaults made through the app's screens: the new vault's own documents, and 10,000 more in the second. */
async function makeVaults(display: VirtualDisplay): Promise<{ small: VaultWorkspace; large: VaultWorkspace; largeDir: string }> {
  const small = prepareVaultWorkspace('Small Vault');
  const large = prepareVaultWorkspace('Large Vault');
  let app = await small.launch(display);
  await createVaultThroughScreens(app, small.vaultDir, PASSWORD);
  await app.stop();
  app = await large.launch(display);
  await createVaultThroughScreens(app, large.vaultDir, PASSWORD);
  await app.evaluate(prelude);
  const started = performance.now();
  const filled = await fillVault(app, large.vaultDir, PASSWORD, { folders: 100, perFolder: LARGE / 100, body: documentBody });
  console.log(`large vault: ${filled.nodes} nodes, manifest ${(filled.manifestBytes / 1024 / 1024).toFixed(2)} MiB, written in ${((performance.now() - started) / 1000).toFixed(1)} s`);
  await app.stop();
  return { small, large, largeDir: large.vaultDir };
}

async function main(): Promise<void> {
  const script = firstScript();
  printRow(
    'first screen script: entry chunk and its preloads, raw / brotli',
    `${(script.raw / 1024).toFixed(0)} KiB / ${(script.brotli / 1024).toFixed(0)} KiB  (${script.files.length} files)${verdict(script.raw / 1024, FIRST_SCRIPT_BUDGET_KIB, 'KiB')}`,
    74,
  );

  const display = await VirtualDisplay.start();
  const { small, large, largeDir } = await makeVaults(display);
  const cleanup: string[] = [dirname(small.dataHome), dirname(large.dataHome)];
  try {
    // (a) process start to the first screen: a new installation (welcome), then with a vault (unlock).
    const welcome: number[] = [];
    const unlockScreen: number[] = [];
    for (let i = 0; i < RUNS; i++) {
      const fresh = prepareVaultWorkspace(`Fresh ${i}`);
      cleanup.push(dirname(fresh.dataHome));
      const first = await timeToScreen(() => fresh.launch(display), 'welcome');
      welcome.push(first.ms);
      await first.app.stop();
      const withVault = await timeToScreen(() => small.launch(display), 'unlock');
      unlockScreen.push(withVault.ms);
      await withVault.app.stop();
    }
    report('process start to the welcome screen drawn', welcome, 'ms', START_TARGET_MS);
    report('process start to the unlock screen drawn (a vault is set)', unlockScreen, 'ms', START_TARGET_MS);

    // (b) unlock: click to the dashboard drawn, 10 documents and 10,000 alternately, in one app.
    const app = await large.launch(display);
    await app.evaluate(prelude);
    const smallTimes: number[] = [];
    const largeTimes: number[] = [];
    for (let i = 0; i < RUNS; i++) {
      smallTimes.push(await app.evaluate<number>(unlockOnce(small.vaultDir)));
      largeTimes.push(await app.evaluate<number>(unlockOnce(largeDir)));
    }
    report('unlock, click to the dashboard drawn: vault of 10 documents', smallTimes);
    report('unlock, click to the dashboard drawn: vault of 10,000 documents', largeTimes);
    const extra = largeTimes.map((time, i) => time - smallTimes[i]!);
    report('  10,000 minus 10, run by run', extra, 'ms', UNLOCK_EXTRA_TARGET_MS);

    // (c) search over 10,000 documents from the dialog: the first query reads them all, later ones do not.
    await app.evaluate(`(async () => { window.dispatchEvent(new CustomEvent('zarel-open-search')); await __until(() => !!document.querySelector('[data-testid=global-search-input]')); return true; })()`);
    const first = await app.evaluate<number>(searchOnce('rare-needle'));
    const later: number[] = [];
    const queries = ['common text', 'Document 0999', 'rare-needle', 'nothing like this', 'note 5', 'Folder', 'text'];
    for (let i = 0; i < RUNS; i++) later.push(await app.evaluate<number>(searchOnce(queries[i % queries.length]!)));
    printRow('search, first query (reads and decrypts 10,000 documents)', `${(first - SEARCH_DELAY_MS).toFixed(0)} ms after the ${SEARCH_DELAY_MS} ms quiet period`, 74);
    report(`search, later queries: results drawn after the ${SEARCH_DELAY_MS} ms quiet period`, later.map((time) => time - SEARCH_DELAY_MS), 'ms', SEARCH_TARGET_MS);
    await app.stop();

    // (d) memory with the notes page open, each size in an app of its own.
    for (const [label, workspace] of [
      ['10 documents', small],
      ['10,000 documents', large],
    ] as const) {
      const totals: number[] = [];
      let parts: ReturnType<typeof pssOf>['parts'] = [];
      for (let i = 0; i < MEMORY_RUNS; i++) {
        const running = await workspace.launch(display);
        await running.evaluate(prelude);
        await running.evaluate(unlockOnce(workspace.vaultDir));
        await running.evaluate(`(async () => { await __router.push('/docs/notes'); await __until(() => document.querySelectorAll('[data-testid=tree-row]').length > 0); await __frame(); return true; })()`);
        // What a user leaves open a while: timers and collections have had their turn.
        await new Promise((done) => setTimeout(done, 5000));
        const measured = pssOf(running.process.pid!);
        totals.push(measured.total);
        parts = measured.parts;
        await running.stop();
      }
      report(`memory (PSS, app and web engine), notes open, ${label}`, totals, 'MiB', MEMORY_TARGET_MB);
      const byName = new Map<string, number>();
      for (const part of parts) byName.set(part.name, (byName.get(part.name) ?? 0) + part.mib);
      console.log(`  of which (last run): ${[...byName].map(([name, mib]) => `${name} ${mib.toFixed(0)}`).join(', ')} MiB`);
    }
  } finally {
    display.stop();
    for (const folder of cleanup) rmSync(folder, { recursive: true, force: true });
  }
}

await main();
