// Images in the real app: a pasted image is sealed in the vault (no byte of it
// in the clear on disk), shows again after a restart, reaches a second app by
// restore and by sync, and is published at a public address of the bucket
// only when the user asks, through s3rver on loopback.
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { deflateSync } from 'node:zlib';
import { AwsClient } from 'aws4fetch';
import { describe, expect, it } from 'vitest';
import { fileHolding } from '../../web/runtime/testing/fileScan';
import { ACCESS_KEY_ID, SECRET_ACCESS_KEY } from '../s3/s3Server';
import { CLOUD_BUCKET, manualSync, switchCloudSyncOn, treeRow, useCloudSession } from './cloudSession';
import { artifactsDir, type DesktopApp, waitFor } from './desktopApp';
import { createVaultThroughScreens, prepareVaultWorkspace } from './vaultWorkspace';
import { readClipboard } from './xClipboard';

const PASSWORD = 'images e2e password';

function crc32(bytes: Buffer): number {
  let crc = ~0;
  for (const byte of bytes) {
    crc ^= byte;
    for (let bit = 0; bit < 8; bit++) crc = (crc >>> 1) ^ (0xedb88320 & -(crc & 1));
  }
  return ~crc >>> 0;
}

function chunk(type: string, data: Buffer): Buffer {
  const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
  const length = Buffer.alloc(4);
  length.writeUInt32BE(data.length);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([length, body, crc]);
}

/** A small PNG of one colour carrying `marker` in a text chunk, so its bytes can be looked for on disk. */
function png(marker: string, rgb: [number, number, number]): Buffer {
  const width = 120;
  const height = 80;
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 2, 0, 0, 0], 8);
  const row = Buffer.concat([Buffer.from([0]), Buffer.from(Array.from({ length: width }, () => rgb).flat())]);
  const pixels = deflateSync(Buffer.concat(Array.from({ length: height }, () => row)));
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('tEXt', Buffer.from(`Comment\0${marker}`, 'latin1')),
    chunk('IDAT', pixels),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

const editorOf = `document.querySelector('[data-testid=document-editor] .ProseMirror').editor`;
const saveStatus = `document.querySelector('[data-testid=save-status]')?.dataset.status`;
const shownImages = `[...document.querySelectorAll('[data-testid=document-editor] .image-block img')].filter((image) => image.naturalWidth > 0).length`;

/** Pastes an image file at the end of the open document, as the clipboard hands one to the page. */
async function pasteImage(app: DesktopApp, bytes: Buffer, name: string): Promise<void> {
  await app.evaluate(`(() => {
    const editor = ${editorOf};
    editor.commands.focus('end');
    const bytes = Uint8Array.from(atob(${JSON.stringify(bytes.toString('base64'))}), (char) => char.charCodeAt(0));
    const data = new DataTransfer();
    data.items.add(new File([bytes], ${JSON.stringify(name)}, { type: 'image/png' }));
    editor.view.dom.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
  })()`);
}

const attachmentFiles = (vaultDir: string) => (existsSync(join(vaultDir, 'assets')) ? readdirSync(join(vaultDir, 'assets')) : []);

describe('images in the desktop app', () => {
  const session = useCloudSession('Image Vault');
  const first = session.workspace;
  const second = prepareVaultWorkspace('Image Vault Restored');

  it('keeps a pasted image sealed, shows it after a restart and on a second app, and publishes it only when asked', async () => {
    const firstImage = png('zebra-image-marker-one', [40, 120, 200]);
    const secondImage = png('zebra-image-marker-two', [220, 90, 40]);

    let a = await session.launch();
    await createVaultThroughScreens(a, first.vaultDir, PASSWORD);
    await a.click('nav-notes');
    // The sample document opens while the samples are still being written: its text shows once it is there.
    await a.waitUntil('the welcome text', `(document.querySelector('[data-testid=document-editor] .ProseMirror')?.textContent ?? '').includes('Zarel')`);
    const name = await a.textOf('document-name');
    await pasteImage(a, firstImage, 'first.png');
    await a.waitUntil('the pasted image shown', `${shownImages} === 1`);
    await a.waitUntil('the autosave', `${saveStatus} === 'saved'`, 15_000);
    expect(await a.evaluate<string>(`JSON.stringify(${editorOf}.getJSON())`)).toMatch(/"src":"zarel-attachment:[0-9a-f-]{36}"/);
    expect(attachmentFiles(first.vaultDir)).toHaveLength(1);
    await a.pageScreenshot(join(artifactsDir, 'images-pasted-zh.png'));

    // After the app ends, nothing on disk holds the image in the clear.
    await session.stop(a);
    expect(await fileHolding(first.vaultDir, 'zebra-image-marker-one')).toBeUndefined();

    a = await session.launch();
    await a.type('unlock-password', PASSWORD);
    await a.click('unlock-submit');
    await a.textOf('dashboard-title');
    await a.click('nav-notes');
    await a.waitUntil('the document row', `!!${treeRow(name)}`);
    await a.evaluate(`${treeRow(name)}.click()`);
    await a.waitUntil('the image after a restart', `${shownImages} === 1`);
    expect(await a.evaluate<string>(`${editorOf}.getText()`)).toContain('Zarel');

    // An exported file and a copy for chat hold the image itself: outside the vault its address opens nothing.
    const exportPath = join(first.workDir, 'exported.md');
    first.answerDialog('export_file', exportPath);
    await a.click('export-markdown');
    const exported = await waitFor('the exported file', async () => (existsSync(exportPath) ? readFileSync(exportPath, 'utf8') : undefined));
    expect(exported).toContain('Zarel');
    expect(exported).not.toContain('zarel-attachment:');
    const embedded = /!\[[^\]]*\]\(data:image\/png;base64,([A-Za-z0-9+/=]+)[ )]/.exec(exported);
    expect(Buffer.from(embedded?.[1] ?? '', 'base64').equals(firstImage)).toBe(true);
    await a.click('copy-wechat');
    const copied = await waitFor('the copy on the clipboard', async () => {
      const html = await readClipboard(session.display(), 'text/html');
      return html?.includes('<img') ? html : undefined;
    });
    expect(copied).toContain(`src="data:image/png;base64,${firstImage.toString('base64')}"`);
    expect(copied).not.toContain('zarel-attachment:');

    // A second machine restores the vault, the image with it; a later image comes over by sync.
    await switchCloudSyncOn(a, session.endpoint());
    await manualSync(a);
    const b = await session.restore(second, { password: PASSWORD, name });
    await b.waitUntil('the image on the second machine', `${shownImages} === 1`);

    await pasteImage(a, secondImage, 'second.png');
    await a.waitUntil('the second image shown', `${shownImages} === 2`);
    await a.waitUntil('the autosave', `${saveStatus} === 'saved'`, 15_000);
    await manualSync(a);
    await manualSync(b);
    await b.waitUntil('both images on the second machine', `${shownImages} === 2`, 60_000);
    expect(attachmentFiles(second.vaultDir)).toHaveLength(2);
    expect(await fileHolding(second.vaultDir, 'zebra-image-marker-two')).toBeUndefined();

    // Publishing the first image: its toolbar, a notice, then the bucket's public address.
    await a.evaluate(`(() => {
      const editor = ${editorOf};
      let at = -1;
      editor.state.doc.descendants((node, pos) => { if (at < 0 && node.type.name === 'image') at = pos; });
      editor.commands.setNodeSelection(at);
    })()`);
    await a.click('image-publish');
    await a.waitUntil('the publish notice', `!!document.querySelector('[data-testid=image-publish-panel]')`);
    await a.pageScreenshot(join(artifactsDir, 'images-publish-zh.png'));
    await a.click('image-publish-confirm');
    const published = `(() => { let src = null; ${editorOf}.state.doc.descendants((node) => { if (!src && node.type.name === 'image') src = node.attrs.src; }); return src; })()`;
    await a.waitUntil('the public address', `${published}.startsWith(${JSON.stringify(`${session.endpoint()}/${CLOUD_BUCKET}/uploads/`)})`);
    const url = await a.evaluate<string>(published);
    const signer = new AwsClient({ accessKeyId: ACCESS_KEY_ID, secretAccessKey: SECRET_ACCESS_KEY, service: 's3', region: 'us-east-1' });
    const object = await signer.fetch(url);
    expect(object.status).toBe(200);
    expect(Buffer.from(await object.arrayBuffer()).equals(firstImage)).toBe(true);

    // The upload went through the host: in the desktop app the page itself connects to no other address.
    const blocked = await a.evaluate<string[]>(`(async () => {
      const seen = [];
      document.addEventListener('securitypolicyviolation', (event) => seen.push(event.violatedDirective));
      await fetch(${JSON.stringify(session.endpoint().replace('http:', 'https:'))}).catch(() => {});
      await new Promise((done) => setTimeout(done, 200));
      return seen;
    })()`);
    expect(blocked).toEqual(['connect-src']);
  });
});
