// Writes the committed test vault (host/tests/fixtures/test-vector) with the
// app's own stores over the real host commands of zarel-bridge:
//
//   npx tsx web/vault/testing/makeTestVector.ts
//
// Run it again only when the stored format changes on purpose; the tests of
// both readers then show what changed. The vault holds sample documents, a
// Markdown-clean document, one with blocks Markdown cannot hold, secrets
// sealed the way the editor's blocks seal them, an image kept in the vault
// as an attachment, legacy HTML content, a
// document in the trash, folders with awkward names, a workspace with
// projects, items, a custom template and a document link, and a manifest
// journal holding the last changes (the app stopped before its background
// save), so that a reader must replay it.
import { cp, mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createPinia, setActivePinia } from 'pinia';
import { toMarkdown } from '../../editor/markdown/markdownExport';
import { NOTES, SNIPPETS, DIARIES, type FileNode } from '../../files/fileNodes';
import { useFilesStore } from '../../files/filesStore';
import { runtimeBridge } from '../../runtime/runtimeBridge';
import { startBridge } from '../../runtime/testing/bridgeProcess';
import { readWorkspaceData, WORKSPACE_META_FILE } from '../../workspace/storage/workspaceFiles';
import { useWorkspaceStore } from '../../workspace/workspaceStore';
import { cryptoService, withKey } from '../crypto/cryptoService';
import { MANIFEST_JOURNAL_FILE } from '../layout/paths';
import { useVaultStore } from '../vaultStore';
import { TEST_VECTOR_DIR, TEST_VECTOR_EXPECTED, TEST_VECTOR_VAULT, type ExpectedDocument, type TestVectorExpectation } from './testVector';

const PASSWORD = 'correct horse battery staple · 密码 🐎';

type Json = Record<string, unknown>;
const text = (value: string, ...marks: Json[]): Json => (marks.length ? { type: 'text', text: value, marks } : { type: 'text', text: value });
const paragraph = (...content: Json[]): Json => (content.length ? { type: 'paragraph', content } : { type: 'paragraph' });
const heading = (level: number, value: string): Json => ({ type: 'heading', attrs: { level }, content: [text(value)] });
const item = (...content: Json[]): Json => ({ type: 'listItem', content });
const doc = (...content: Json[]): string => JSON.stringify({ type: 'doc', content });

const markdownClean = doc(
  heading(1, 'Release checklist'),
  paragraph(text('Ship '), text('only', { type: 'bold' }), text(' what is '), text('tested', { type: 'italic' }), text('; see '), text('the guide', { type: 'link', attrs: { href: 'https://example.com/guide' } }), text(' and run '), text('make test', { type: 'code' }), text('.')),
  { type: 'bulletList', content: [item(paragraph(text('Build'))), item(paragraph(text('Test')), { type: 'bulletList', content: [item(paragraph(text('unit'))), item(paragraph(text('end-to-end')))] })] },
  { type: 'orderedList', attrs: { start: 1 }, content: [item(paragraph(text('Tag'))), item(paragraph(text('Publish')))] },
  { type: 'taskList', content: [{ type: 'taskItem', attrs: { checked: true }, content: [paragraph(text('Changelog'))] }, { type: 'taskItem', attrs: { checked: false }, content: [paragraph(text('Announce'))] }] },
  { type: 'blockquote', content: [paragraph(text('Nothing ships on a Friday.'))] },
  { type: 'codeBlock', attrs: { language: 'sh' }, content: [text('make build\nmake test')] },
  { type: 'horizontalRule' },
  { type: 'table', content: [
    { type: 'tableRow', content: [{ type: 'tableHeader', content: [paragraph(text('Step'))] }, { type: 'tableHeader', content: [paragraph(text('Owner'))] }] },
    { type: 'tableRow', content: [{ type: 'tableCell', content: [paragraph(text('a | b'))] }, { type: 'tableCell', content: [paragraph(text('*me*'))] }] },
  ] },
  { type: 'image', attrs: { src: 'https://example.com/diagram.png', alt: 'Diagram', title: 'The flow' } },
  paragraph(text('2*3*4 and snake_case stay text; '), text('gone', { type: 'strike' })),
);

const notMarkdown = doc(
  heading(2, 'Formulas and callouts'),
  { type: 'callout', attrs: { color: 'yellow' }, content: [paragraph(text('Back up the recovery key.'))] },
  { type: 'mathBlock', attrs: { latex: 'e^{i\\pi} + 1 = 0' } },
  paragraph(text('underlined', { type: 'underline' }), text(' and '), text('highlighted', { type: 'highlight', attrs: { color: '#fde68a' } })),
);

const legacyHtml = '<h2>Old notes</h2><p>Written by an <b>earlier</b> version &amp; kept as HTML.</p>';

async function waitForSettledWrites(host: Awaited<ReturnType<typeof startBridge>>): Promise<void> {
  await useWorkspaceStore().settle();
  await host.settled();
}

/** The names from the root category down to `node`. */
function treePathOf(nodes: readonly FileNode[], id: string): string[] | null {
  const byId = new Map(nodes.map((node) => [node.id, node]));
  const names: string[] = [];
  for (let node = byId.get(id); node; node = node.parentId ? byId.get(node.parentId) : undefined) names.unshift(node.name);
  return names.length > 0 ? names : null;
}

async function sealWithBlockKey(blockId: string, docId: string, plaintext: string) {
  const key = await useVaultStore().getBlockKey(blockId, docId);
  return withKey(key, (blockKey) => cryptoService.encrypt(plaintext, blockKey));
}

/** A document with a secret chip and the three card blocks, each value sealed under its block key. */
async function writeSecretsDocument(docId: string): Promise<string[]> {
  const files = useFilesStore();
  const chipId = crypto.randomUUID();
  const fragment = doc(paragraph(text('root password: '), text('hunter2', { type: 'bold' })));
  const chip = await sealWithBlockKey(chipId, docId, fragment);
  const credentialId = crypto.randomUUID();
  const secretField = async (blockId: string, label: string, value: string) => ({
    kind: 'password',
    id: crypto.randomUUID(),
    label,
    encrypted: { algorithm: 'XChaCha20-Poly1305', ...(await sealWithBlockKey(blockId, docId, value)) },
    security: { masked: true, copyable: true, revealTimeout: 30 },
  });
  const now = Date.now();
  const credential = {
    type: 'credentialBlock',
    attrs: {
      id: credentialId,
      data: {
        id: credentialId,
        type: 'credential',
        meta: { title: 'AWS Credentials', icon: '🟧', createdAt: now, updatedAt: now },
        fields: [{ kind: 'text', label: 'Region', value: 'eu-west-1' }],
        secrets: [await secretField(credentialId, 'Access Key ID', 'AKIAEXAMPLE'), await secretField(credentialId, 'Secret Access Key', 'wJalr/EXAMPLEKEY')],
      },
      salt: null,
    },
  };
  const serviceId = crypto.randomUUID();
  const service = {
    type: 'serviceBlock',
    attrs: {
      id: serviceId,
      data: {
        id: serviceId,
        type: 'service',
        meta: { name: 'Orders DB', icon: '📦', category: 'database', createdAt: now, updatedAt: now },
        fields: [{ kind: 'text', label: 'Host', value: 'db.internal:5432' }],
        secrets: [await secretField(serviceId, 'Password', 'pg-s3cret')],
      },
      salt: null,
      width: null,
    },
  };
  const aiId = crypto.randomUUID();
  const ai = {
    type: 'aiProviderBlock',
    attrs: {
      id: aiId,
      data: {
        id: aiId,
        type: 'aiProvider',
        meta: { name: 'Team model', provider: 'custom', icon: '🤖', createdAt: now, updatedAt: now },
        config: { baseUrl: 'https://ai.example.com/v1', models: [{ id: crypto.randomUUID(), name: 'big', enabled: true }] },
        secrets: { apiKey: { encrypted: { algorithm: 'XChaCha20-Poly1305', ...(await sealWithBlockKey(aiId, docId, 'sk-EXAMPLE')) }, pendingValue: '' } },
      },
    },
  };
  const content = doc(
    paragraph(text('Server: '), { type: 'secretBlock', attrs: { id: chipId, ...chip, salt: null, docId, width: null } }),
    credential,
    service,
    ai,
  );
  await files.updateFileContent(docId, content);
  return [fragment, 'AKIAEXAMPLE', 'wJalr/EXAMPLEKEY', 'pg-s3cret', 'sk-EXAMPLE'];
}

async function main(): Promise<void> {
  const host = await startBridge();
  host.install();
  const folder = await mkdtemp(join(tmpdir(), 'zarel-test-vector-'));
  try {
    setActivePinia(createPinia());
    const vault = useVaultStore();
    await vault.setVaultRoot(folder);
    const recoveryKey = await vault.createVault(PASSWORD);
    const files = useFilesStore();
    await files.init();

    const clean = await files.createFile('Release checklist', NOTES);
    await files.updateFileContent(clean.id, markdownClean);
    const formatted = await files.createFile('Formulas', NOTES);
    await files.updateFileContent(formatted.id, notMarkdown);
    const projects = await files.createFolder('Projects / 2024', NOTES);
    const plan = await files.createFile('Plan: Q1?', projects.id);
    await files.updateFileContent(plan.id, doc(paragraph(text('Hire two people.'))));
    for (const body of ['First of two', 'Second of two']) {
      const twin = await files.createFile('Same name', projects.id);
      await files.updateFileContent(twin.id, doc(paragraph(text(body))));
    }
    await files.createFile('Empty', SNIPPETS);
    const secrets = await files.createFile('Secrets', SNIPPETS);
    const secretValues = await writeSecretsDocument(secrets.id);
    const legacy = await files.createFile('Old notes', DIARIES);
    await vault.writeDocumentContent(legacy.id, 'Old notes', legacyHtml);
    // A tiny PNG (a 1×1 pixel), kept in the vault and shown by a document.
    const png = Uint8Array.from(Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==', 'base64'));
    const attachment = await vault.createAttachment(png, 'image/png', 'pixel.png');
    const diagram = await files.createFile('Diagram', NOTES);
    await files.updateFileContent(diagram.id, doc(paragraph(text('The layout:')), { type: 'image', attrs: { src: `zarel-attachment:${attachment}`, alt: 'Layout', title: null } }));
    const trashed = await files.createFile('Discarded idea', NOTES);
    await files.updateFileContent(trashed.id, doc(paragraph(text('Never mind.'))));
    await files.moveToTrash(trashed.id);
    const purged = await files.createFile('Purged at once', NOTES);
    await files.permanentlyDeleteNode(purged.id);

    const workspace = useWorkspaceStore();
    await workspace.init();
    const project = await workspace.addProject(undefined, 'Shop', { affiliation: 'ACME', projectType: 'client', tags: ['web'], description: 'Online shop' });
    await workspace.addProjectItem(project.id, {
      name: 'Orders database',
      type: 'database',
      templateId: 'database',
      environment: 'production',
      fields: { host: 'db.internal', port: 5432, username: 'shop', password: 'db-pässword', dbType: 'postgresql' },
    });
    workspace.setWorkspaceScope('personal');
    await workspace.addItemToCurrentContext({ name: 'Maps key', type: 'apikey', templateId: 'apikey', fields: { apiKey: 'AIzaEXAMPLE', provider: 'Maps' } });
    const template = await workspace.addCustomTemplate({
      name: 'Licence',
      fields: [
        { key: 'holder', label: 'Holder', type: 'text' },
        { key: 'serial', label: 'Serial', type: 'text', secret: true },
      ],
    });
    await workspace.addProjectItem(project.id, { name: 'IDE licence', type: 'platform', templateId: template.id, fields: { holder: 'ACME', serial: 'XXXX-1234' } });
    await workspace.addProjectDocumentLink({ projectId: project.id, documentId: clean.id, relationType: 'deploy' });
    await waitForSettledWrites(host);

    // Everything so far goes into "manifest.enc"; what follows stays in the journal.
    await vault.flushManifest();
    await files.updateFileContent(plan.id, doc(paragraph(text('Hire three people.'))));
    await files.renameNode(formatted.id, 'Formulas and callouts');
    await waitForSettledWrites(host);
    if (!(await runtimeBridge.vault.exists(MANIFEST_JOURNAL_FILE))) throw new Error('The journal was saved away before the app stopped');

    const manifest = vault.manifest!;
    const documents: ExpectedDocument[] = [];
    for (const [id, entry] of Object.entries(manifest.docs)) {
      const content = await vault.readDocumentContent(id);
      documents.push({
        id,
        treePath: treePathOf(files.files, id),
        deleted: entry.deleted === true,
        content,
        markdown: toMarkdown(content),
        secrets: id === secrets.id ? secretValues : [],
      });
    }
    const masterKey = vault.masterKey!.slice();
    const workspaceData = await withKey(masterKey, (key) =>
      readWorkspaceData({ ...runtimeBridge.vault, writeVaultText: () => Promise.reject(new Error('read only')) }, key),
    );
    const expected: TestVectorExpectation = {
      password: PASSWORD,
      recoveryKey,
      vaultId: vault.vaultConfig!.vaultId,
      documents,
      attachments: [{ id: attachment, type: 'image/png', name: 'pixel.png', content: Buffer.from(png).toString('base64') }],
      workspace: { data: workspaceData, meta: JSON.parse(await readFile(join(folder, WORKSPACE_META_FILE), 'utf8')) },
      journalHoldsChanges: true,
    };

    // The app stops here as if it was closed before its background manifest save.
    await host.stop();
    await rm(TEST_VECTOR_DIR, { recursive: true, force: true });
    await cp(folder, TEST_VECTOR_VAULT, { recursive: true });
    await writeFile(TEST_VECTOR_EXPECTED, `${JSON.stringify(expected, null, 2)}\n`);
    await writeFile(join(TEST_VECTOR_DIR, 'password.txt'), `${PASSWORD}\n`);
    await writeFile(join(TEST_VECTOR_DIR, 'recovery-key.txt'), `${recoveryKey}\n`);
    console.log(`Test vault written to ${TEST_VECTOR_VAULT} (${documents.length} documents)`);
  } finally {
    await host.stop();
    await rm(folder, { recursive: true, force: true });
  }
}

main().then(
  () => process.exit(0),
  (error: unknown) => {
    console.error(error);
    process.exit(1);
  },
);
