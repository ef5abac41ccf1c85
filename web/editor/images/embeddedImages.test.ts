import { describe, expect, it } from 'vitest';
import type { OpenedAttachment } from '../../vault/repository/attachmentFile';
import { embedAttachmentImages } from './embeddedImages';

const PNG = '11111111-1111-4111-8111-111111111111';
const SVG = '22222222-2222-4222-8222-222222222222';
const GONE = '33333333-3333-4333-8333-333333333333';

function vaultOf(opened: string[]) {
  return async (id: string): Promise<OpenedAttachment> => {
    opened.push(id);
    const types: Record<string, string> = { [PNG]: 'image/png', [SVG]: 'image/svg+xml' };
    if (!types[id]) throw new Error('Attachment file missing');
    return { header: { id, type: types[id]!, name: 'shot', size: 3 }, content: Uint8Array.of(1, 2, 3) };
  };
}

describe('vault images embedded in text that leaves the app', () => {
  it('become data addresses in Markdown and HTML, each opened once; what cannot be embedded keeps its address and is counted', async () => {
    const opened: string[] = [];
    const text = [
      `![shot](zarel-attachment:${PNG} "title")`,
      `![again](<zarel-attachment:${PNG}>)`,
      `<img src="zarel-attachment:${PNG}" alt="">`,
      `![drawing](zarel-attachment:${SVG})`,
      `![lost](zarel-attachment:${GONE})`,
      `prose naming zarel-attachment:${PNG} stays prose`,
    ].join('\n');
    const { text: embedded, missing } = await embedAttachmentImages(text, vaultOf(opened));
    expect(embedded.split('\n')).toEqual([
      '![shot](data:image/png;base64,AQID "title")',
      '![again](<data:image/png;base64,AQID>)',
      '<img src="data:image/png;base64,AQID" alt="">',
      `![drawing](zarel-attachment:${SVG})`,
      `![lost](zarel-attachment:${GONE})`,
      `prose naming zarel-attachment:${PNG} stays prose`,
    ]);
    expect(missing).toBe(2);
    expect(opened.sort()).toEqual([PNG, SVG, GONE].sort());
  });

  it('leaves text without vault images as it is, opening nothing', async () => {
    const opened: string[] = [];
    const text = '![web](https://example.com/a.png) <img src="data:image/png;base64,AA">';
    expect(await embedAttachmentImages(text, vaultOf(opened))).toEqual({ text, missing: 0 });
    expect(opened).toEqual([]);
  });
});
