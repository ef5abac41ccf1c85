// Prints dev workspace figures for 5,000 items: opening the workspace through
// zarel-bridge (read, decrypt, parse, upgrade and normalise) and filtering
// every item on each keystroke of a typed query.
import { mkdtemp } from 'node:fs/promises';
import { join } from 'node:path';
import { runtimeBridge } from '../web/runtime/runtimeBridge';
import { startBridge } from '../web/runtime/testing/bridgeProcess';
import { filterWorkspaceEntries, type WorkspaceFilterMode } from '../web/search/workspaceFilter';
import { cryptoService } from '../web/vault/crypto/cryptoService';
import { normalizeItem, normalizeWorkspaceData, projectScope } from '../web/workspace/model/normalize';
import { WORKSPACE_SCHEMA_VERSION, type WorkspaceData, type WorkspaceItem } from '../web/workspace/model/types';
import { upgradeWorkspaceData } from '../web/workspace/model/upgrade';
import {
  DEV_WORKSPACE_DIR,
  readWorkspaceData,
  sealWorkspaceData,
  WORKSPACE_DATA_FILE,
  type WorkspaceVaultFiles,
} from '../web/workspace/storage/workspaceFiles';
import { sortItems } from '../web/workspace/views/itemSort';
import { median, printRow } from './stats';

const ITEMS = Number(process.env.BENCH_WORKSPACE_ITEMS ?? 5000);
const PROJECTS = 50;
const OPEN_RUNS = 9;
const FILTER_RUNS = 9;

const LABEL_WIDTH = 72;

function report(label: string, value: string): void {
  printRow(label, value, LABEL_WIDTH);
}

/** Wall time and this process's CPU time (user + system) of one run, in milliseconds. */
async function measured(run: () => Promise<unknown> | unknown): Promise<{ wall: number; cpu: number }> {
  const cpuStart = process.cpuUsage();
  const start = performance.now();
  await run();
  const wall = performance.now() - start;
  const cpu = process.cpuUsage(cpuStart);
  return { wall, cpu: (cpu.user + cpu.system) / 1000 };
}

/** Medians of wall and CPU time; on a busy machine the CPU time is the steadier figure. */
function reportMedians(label: string, runs: { wall: number; cpu: number }[], target = ''): void {
  const wall = median(runs.map((run) => run.wall));
  const cpu = median(runs.map((run) => run.cpu));
  const digits = wall < 20 ? 2 : 1;
  report(label, `${wall.toFixed(digits)} ms (CPU in this process ${cpu.toFixed(digits)} ms)${target ? ` (target ${target})` : ''}`);
}

/** Items of every module, shaped like what users keep: addresses, accounts, secrets, tags and links. */
function rawItem(index: number): Record<string, unknown> {
  const now = Date.now() - index * 60_000;
  const common = {
    id: `item-${index}`,
    name: `${['生产', 'Staging', 'Dev', '测试'][index % 4]} config ${index}`,
    tags: [`team-${index % 7}`, index % 3 === 0 ? 'critical' : 'normal'],
    environment: ['production', 'staging', 'testing', 'development'][index % 4],
    createdAt: now,
    updatedAt: now,
    relatedDocIds: index % 5 === 0 ? [`doc-${index % 200}`] : [],
    lifecycleEvents: [{ id: `event-${index}`, type: 'created', timestamp: now }],
  };
  switch (index % 6) {
    case 0:
      return { ...common, type: 'database', templateId: 'database', fields: { dbType: 'postgresql', host: `db-${index}.internal.example`, port: 5432, database: `app_${index}`, username: 'app', password: `pw-${index}-secret`, note: 'primary' } };
    case 1:
      return { ...common, type: 'server', templateId: 'server', fields: { serverType: 'ssh', host: `10.0.${index % 256}.${index % 200}`, port: 22, username: 'deploy', authType: 'key', privateKey: '-----BEGIN OPENSSH PRIVATE KEY-----\nAAAA\n-----END OPENSSH PRIVATE KEY-----' } };
    case 2:
      return { ...common, type: 'account', templateId: 'login-account', fields: { username: `user${index}@example.com`, password: `secret-${index}`, loginUrl: `https://admin${index}.example.com/login` } };
    case 3:
      return { ...common, type: 'apikey', templateId: 'access-credential', fields: { credentialMode: 'access-key', provider: 'aliyun', key: `AK${index}`, secret: `SK${index}`, endpoint: 'https://api.example.com' } };
    case 4:
      return { ...common, type: 'platform', templateId: 'payment', fields: { provider: 'wechat-pay', consoleUrl: 'https://pay.example.com', metadata: { mchId: `MCH${index}`, appId: `wx${index}`, apiv3Key: `v3-${index}` } } };
    default:
      return { ...common, type: 'website', templateId: 'project-website', fields: { url: `https://site-${index}.example.com`, websiteType: 'production' } };
  }
}

function buildWorkspace(): WorkspaceData {
  const projects = Array.from({ length: PROJECTS }, (_, index) => ({
    id: `project-${index}`,
    name: `Project ${index}`,
    affiliation: 'ACME',
    projectType: 'client' as const,
    tags: [],
    description: '',
    archived: false,
    createdAt: 1,
    updatedAt: 1,
  }));
  const projectItems: Record<string, WorkspaceItem[]> = {};
  for (const project of projects) projectItems[project.id] = [];
  for (let index = 0; index < ITEMS; index++) {
    const project = projects[index % PROJECTS]!;
    projectItems[project.id]!.push(normalizeItem(rawItem(index), index, projectScope(project.id), Date.now())!);
  }
  return { schemaVersion: WORKSPACE_SCHEMA_VERSION, projects, personalItems: [], projectItems, projectDocumentLinks: [], customTemplates: [], trash: [] };
}

async function benchOpen(dataHome: string, data: WorkspaceData): Promise<void> {
  const root = await mkdtemp(join(dataHome, 'vault-'));
  await runtimeBridge.vault.setRoot(root);
  await runtimeBridge.vault.mkdir(DEV_WORKSPACE_DIR);
  const masterKey = await cryptoService.generateKey();
  const files: WorkspaceVaultFiles = {
    exists: (path) => runtimeBridge.vault.exists(path),
    mkdir: (path) => runtimeBridge.vault.mkdir(path),
    readText: (path) => runtimeBridge.vault.readText(path),
    writeVaultText: (path, text) => runtimeBridge.vault.writeText(path, text),
  };
  const sealed = await sealWorkspaceData(data, masterKey);
  await runtimeBridge.vault.writeText(WORKSPACE_DATA_FILE, sealed);
  report(`  sealed file size`, `${(sealed.length / 1024 / 1024).toFixed(2)} MiB`);

  const opens: { wall: number; cpu: number }[] = [];
  const reads: { wall: number; cpu: number }[] = [];
  const normalizes: { wall: number; cpu: number }[] = [];
  for (let run = 0; run < OPEN_RUNS; run++) {
    let raw: unknown;
    let opened: WorkspaceData | undefined;
    const read = await measured(async () => (raw = await readWorkspaceData(files, masterKey)));
    const normalize = await measured(() => (opened = normalizeWorkspaceData(upgradeWorkspaceData(raw).data, Date.now())));
    if (Object.values(opened!.projectItems).flat().length !== ITEMS) throw new Error('items were lost while opening');
    opens.push({ wall: read.wall + normalize.wall, cpu: read.cpu + normalize.cpu });
    reads.push(read);
    normalizes.push(normalize);
  }
  reportMedians(`  open ${ITEMS} items (read + decrypt + parse + upgrade + normalise), median`, opens, '200 ms');
  reportMedians('    of which: read + decrypt + parse, median', reads);
  reportMedians('    of which: upgrade + normalise, median', normalizes);

  const writes: { wall: number; cpu: number }[] = [];
  for (let run = 0; run < OPEN_RUNS; run++) {
    writes.push(await measured(async () => files.writeVaultText(WORKSPACE_DATA_FILE, await sealWorkspaceData(data, masterKey))));
  }
  reportMedians(`  write ${ITEMS} items after a change (seal + write), median`, writes);
  masterKey.fill(0);
}

async function benchFilter(data: WorkspaceData): Promise<void> {
  const items = Object.values(data.projectItems).flat();
  const docTitles = new Map(Array.from({ length: 200 }, (_, index) => [`doc-${index}`, `Specs/Document ${index}`]));
  const liveDocIds = new Set(docTitles.keys());
  const typed = (query: string) => Array.from({ length: query.length }, (_, end) => query.slice(0, end + 1));
  const queries = [...typed('postgres'), ...typed('生产 config'), ...typed('team-3')];
  const measure = async (mode: WorkspaceFilterMode, fresh: () => WorkspaceItem[]) => {
    const firsts: { wall: number; cpu: number }[] = [];
    const keystrokes: { wall: number; cpu: number }[] = [];
    for (let run = 0; run < FILTER_RUNS; run++) {
      // New item objects each run: the first keystroke builds every search text again.
      const entries = fresh();
      for (const [index, query] of queries.entries()) {
        const result = await measured(() => filterWorkspaceEntries(entries, query, mode, { docTitles, liveDocIds, language: 'zh-CN' }));
        (index === 0 ? firsts : keystrokes).push(result);
      }
    }
    reportMedians(`  filter ${items.length} items, mode "${mode}", per keystroke, median`, keystrokes, '16 ms');
    reportMedians('    first keystroke after the items changed, median', firsts);
  };
  for (const mode of ['all', 'secrets', 'recent', 'docs'] as const) await measure(mode, () => items.map((item) => ({ ...item })));
  // The page sorts when the items or the order change (a star, a new item), not per keystroke.
  for (const order of ['name', 'expiry'] as const) {
    const sorts: { wall: number; cpu: number }[] = [];
    for (let run = 0; run < FILTER_RUNS; run++) sorts.push(await measured(() => sortItems(items, order, (item) => item.updatedAt)));
    reportMedians(`  sort ${items.length} items by ${order}, starred first, median`, sorts);
  }
}

const host = await startBridge();
try {
  host.install();
  console.log(`Dev workspace, ${ITEMS} items in ${PROJECTS} projects`);
  const data = buildWorkspace();
  await benchOpen(host.dataHome, data);
  await benchFilter(data);
} finally {
  await host.stop();
}
