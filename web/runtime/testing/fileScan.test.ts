// The scan the tests use to look for plaintext on disk, against a folder that is
// being written the way the host writes: a temporary file renamed over the old one.
import { mkdir, mkdtemp, rename, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { anyFileContains, fileHolding, filesUnder } from './fileScan';

let folder: string;

afterEach(async () => {
  await rm(folder, { recursive: true, force: true });
});

/** Replaces `state.json` atomically, and makes and removes a folder, every few milliseconds until stopped. */
function startWriter(root: string, text: string): () => Promise<void> {
  let running = true;
  const loop = (async () => {
    for (let round = 0; running; round += 1) {
      const temporary = join(root, `state.json.tmp.${round}`);
      await writeFile(temporary, `${text} ${round}`);
      await rename(temporary, join(root, 'state.json'));
      await mkdir(join(root, 'passing', 'through'), { recursive: true });
      await writeFile(join(root, 'passing', 'through', 'file'), 'x');
      await rm(join(root, 'passing'), { recursive: true });
      await new Promise((done) => setTimeout(done, 2));
    }
  })();
  return async () => {
    running = false;
    await loop;
  };
}

describe('scanning a folder that is being written', () => {
  it('never fails on files and folders that vanish, and finds text in what replaced them', { timeout: 30_000 }, async () => {
    folder = await mkdtemp(join(tmpdir(), 'zarel-scan-'));
    await writeFile(join(folder, 'state.json'), 'marker 0');
    const stop = startWriter(folder, 'marker');
    try {
      for (let scan = 0; scan < 50; scan += 1) {
        expect(await fileHolding(folder, 'marker')).toBe(join(folder, 'state.json'));
        expect(await anyFileContains(folder, 'absent')).toBe(false);
        expect(await filesUnder(folder)).toContain(join(folder, 'state.json'));
      }
    } finally {
      await stop();
    }
  });

  it('finds text in nested files and reports none in an empty folder', async () => {
    folder = await mkdtemp(join(tmpdir(), 'zarel-scan-'));
    expect(await anyFileContains(folder, 'anything')).toBe(false);
    await mkdir(join(folder, 'a', 'b'), { recursive: true });
    await writeFile(join(folder, 'a', 'b', 'deep.bin'), Buffer.from([0, 1, ...Buffer.from('needle'), 2]));
    expect(await fileHolding(folder, 'needle')).toBe(join(folder, 'a', 'b', 'deep.bin'));
  });
});
