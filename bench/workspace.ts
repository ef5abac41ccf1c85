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

const ITEMS = Number(process.env.BENCH_WORKSPACE_ITEMS ?? 5000);
const PROJECTS = 50;
const OPEN_RUNS = 9;
const FILTER_RUNS = 9;

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle]! : (sorted[middle - 1]! + sorted[middle]!) / 2;
}

function report(label: string, value: string): void {
  console.log(`${label.padEnd(72)} ${value}`);
}

async function timed<T>(run: () => Promise<T> | T): Promise<[number, T]> {
  const start = performance.now();
  const result = await run();
  return [performance.now() - start, result];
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
  return { schemaVersion: WORKSPACE_SCHEMA_VERSION, projects, personalItems: [], projectItems, projectDocumentLinks: [], customTemplates: [] };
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
  const [, sealed] = await timed(() => sealWorkspaceData(data, masterKey));
  await runtimeBridge.vault.writeText(WORKSPACE_DATA_FILE, sealed);
  report(`  sealed file size`, `${(sealed.length / 1024 / 1024).toFixed(2)} MiB`);

  const opens: number[] = [];
  const reads: number[] = [];
  const normalizes: number[] = [];
  for (let run = 0; run < OPEN_RUNS; run++) {
    const start = performance.now();
    const raw = await readWorkspaceData(files, masterKey);
    const read = performance.now();
    const opened = normalizeWorkspaceData(upgradeWorkspaceData(raw).data, Date.now());
    const end = performance.now();
    if (Object.values(opened.projectItems).flat().length !== ITEMS) throw new Error('items were lost while opening');
    opens.push(end - start);
    reads.push(read - start);
    normalizes.push(end - read);
  }
  report(`  open ${ITEMS} items (read + decrypt + parse + upgrade + normalise), median`, `${median(opens).toFixed(1)} ms (target 200 ms)`);
  report('    of which: read + decrypt + parse, median', `${median(reads).toFixed(1)} ms`);
  report('    of which: upgrade + normalise, median', `${median(normalizes).toFixed(1)} ms`);

  const writes: number[] = [];
  for (let run = 0; run < OPEN_RUNS; run++) {
    const [ms] = await timed(async () => files.writeVaultText(WORKSPACE_DATA_FILE, await sealWorkspaceData(data, masterKey)));
    writes.push(ms);
  }
  report(`  write ${ITEMS} items after a change (seal + write), median`, `${median(writes).toFixed(1)} ms`);
  masterKey.fill(0);
}

function benchFilter(data: WorkspaceData): void {
  const items = Object.values(data.projectItems).flat();
  const docTitles = new Map(Array.from({ length: 200 }, (_, index) => [`doc-${index}`, `Specs/Document ${index}`]));
  const liveDocIds = new Set(docTitles.keys());
  const typed = (query: string) => Array.from({ length: query.length }, (_, end) => query.slice(0, end + 1));
  const queries = [...typed('postgres'), ...typed('生产 config'), ...typed('team-3')];
  const measure = (mode: WorkspaceFilterMode, fresh: () => WorkspaceItem[]) => {
    const firsts: number[] = [];
    const keystrokes: number[] = [];
    for (let run = 0; run < FILTER_RUNS; run++) {
      // New item objects each run: the first keystroke builds every search text again.
      const entries = fresh();
      queries.forEach((query, index) => {
        const start = performance.now();
        filterWorkspaceEntries(entries, query, mode, { docTitles, liveDocIds, language: 'zh-CN' });
        (index === 0 ? firsts : keystrokes).push(performance.now() - start);
      });
    }
    report(`  filter ${items.length} items, mode "${mode}", per keystroke, median`, `${median(keystrokes).toFixed(2)} ms (target 16 ms)`);
    report(`    first keystroke after the items changed, median`, `${median(firsts).toFixed(2)} ms`);
  };
  for (const mode of ['all', 'secrets', 'recent', 'docs'] as const) measure(mode, () => items.map((item) => ({ ...item })));
}

const host = await startBridge();
try {
  host.install();
  console.log(`Dev workspace, ${ITEMS} items in ${PROJECTS} projects`);
  const data = buildWorkspace();
  await benchOpen(host.dataHome, data);
  benchFilter(data);
} finally {
  await host.stop();
}
