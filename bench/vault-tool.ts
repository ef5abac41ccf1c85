// Prints how long zarel-vault takes to check and to export vaults of 1,000 and
// 10,000 documents, without the key derivation: the vaults are made (in the
// vault's format, straight to disk) with the lightest Argon2id limits, so
// the figure is the tool's own work: the manifest, every document file
// opened under its key and hashed, the tree, the workspace. The derivation
// with the limits of a new vault is timed on its own.
import { spawnSync } from 'node:child_process';
import { mkdir, mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { cryptoService, withKey } from '../web/vault/crypto/cryptoService';
import { NEW_VAULT_KDF_PARAMS, VaultKeyring, type KdfParams } from '../web/vault/crypto/vaultKeys';
import { defaultEmptyManifest, type Manifest } from '../web/vault/layout/manifest';
import { serializeVaultConfig, type VaultConfig } from '../web/vault/layout/vaultConfig';
import { writeSealedDocument, writeSealedManifest } from './sealedVault';
import { median, printRow } from './stats';

const TOOL = fileURLToPath(new URL('../build/host/zarel-vault', import.meta.url));
const SIZES = (process.env.BENCH_SIZES ?? '1000,10000').split(',').map(Number);
const RUNS = 7;
const PASSWORD = 'benchmark password';
// libsodium's smallest limits: the derivation takes no measurable time.
const LIGHTEST: KdfParams = { memory: 8, iterations: 1, parallelism: 1 };
const LABEL_WIDTH = 56;

/** A document of about 2 KB of editor JSON: headings, paragraphs with marks, a list. */
function content(i: number): string {
  const text = (value: string, marks?: object[]) => ({ type: 'text', text: value, ...(marks ? { marks } : {}) });
  const paragraph = (n: number) => ({ type: 'paragraph', content: [text(`Paragraph ${n} of document ${i}: `), text('important', [{ type: 'bold' }]), text(' details about the deployment, the database and the on-call rota.')] });
  return JSON.stringify({
    type: 'doc',
    content: [
      { type: 'heading', attrs: { level: 1 }, content: [text(`Document ${i}`)] },
      ...Array.from({ length: 12 }, (_, n) => paragraph(n)),
      { type: 'bulletList', content: [1, 2, 3].map((n) => ({ type: 'listItem', content: [paragraph(n)] })) },
    ],
  });
}

async function buildVault(root: string, count: number): Promise<void> {
  await mkdir(join(root, 'docs'), { recursive: true });
  const keyring = new VaultKeyring();
  const { kdf, keys, masterKey } = await keyring.createVaultKeys(PASSWORD, LIGHTEST);
  const config: VaultConfig = { version: 1, vaultId: crypto.randomUUID(), kdf, crypto: { alg: 'XChaCha20-Poly1305' }, createdAt: Date.now(), keys };
  await writeFile(join(root, 'vault.json'), serializeVaultConfig(config));
  await withKey(masterKey, async (key) => {
    const manifest: Manifest = defaultEmptyManifest();
    const iso = new Date().toISOString();
    manifest.nodes.push({ id: 'root_notes', name: 'Notes', type: 'folder', path: 'Notes', createdAt: iso, updatedAt: iso });
    for (let i = 0; i < count; i++) {
      const id = crypto.randomUUID();
      manifest.docs[id] = await writeSealedDocument(root, key, id, '', content(i));
      manifest.nodes.push({ id, name: `Document ${i}`, type: 'file', parentId: 'root_notes', path: `Notes/Document ${i}`, createdAt: iso, updatedAt: iso });
    }
    await writeSealedManifest(root, key, manifest);
  });
}

/** Milliseconds of one run of the tool, which must succeed. */
function timedRun(args: string[]): number {
  const start = performance.now();
  const run = spawnSync(TOOL, args, { input: `${PASSWORD}\n`, encoding: 'utf8', maxBuffer: 64 * 1024 * 1024 });
  const elapsed = performance.now() - start;
  if (run.status !== 0) throw new Error(`zarel-vault ${args[0]} failed (${run.status}): ${run.stdout}${run.stderr}`);
  return elapsed;
}

function report(label: string, times: number[]): void {
  printRow(label, `${median(times).toFixed(0)} ms (median of ${times.length})`, LABEL_WIDTH);
}

const workspace = await mkdtemp(join(tmpdir(), 'zarel-vault-bench-'));
try {
  console.log(`zarel-vault, ${RUNS} runs each, key derivation excluded (lightest Argon2id limits)`);
  for (const count of SIZES) {
    const root = join(workspace, `vault-${count}`);
    await buildVault(root, count);
    report(`check, ${count} documents`, Array.from({ length: RUNS }, () => timedRun(['check', '--password-fd', '0', root])));
    report(
      `export, ${count} documents`,
      Array.from({ length: RUNS }, (_, run) => timedRun(['export', '--yes', '--password-fd', '0', root, join(workspace, `out-${count}-${run}`)])),
    );
    await rm(root, { recursive: true, force: true });
  }
  // The derivation alone: the same check of an empty vault made with the limits of a new vault, less the lightest.
  const empty = async (params: KdfParams) => {
    const root = await mkdtemp(join(workspace, 'empty-'));
    const { kdf, keys, masterKey } = await new VaultKeyring().createVaultKeys(PASSWORD, params);
    masterKey.fill(0);
    await writeFile(join(root, 'vault.json'), serializeVaultConfig({ version: 1, vaultId: 'bench', kdf, crypto: { alg: 'XChaCha20-Poly1305' }, createdAt: 0, keys }));
    return root;
  };
  const [light, real] = [await empty(LIGHTEST), await empty(NEW_VAULT_KDF_PARAMS)];
  const derivation = Array.from({ length: RUNS }, () => timedRun(['check', '--password-fd', '0', real]) - timedRun(['check', '--password-fd', '0', light]));
  report('key derivation of a new vault (64 MiB, 3 passes)', derivation);
} finally {
  await rm(workspace, { recursive: true, force: true });
  await cryptoService.init();
}
