import { describe, expect, it } from 'vitest';
import { formatFileSize, imageTitle, sniffImageType } from './imageFiles';

const bytes = (...parts: (string | number[])[]) =>
  Uint8Array.from(parts.flatMap((part) => (typeof part === 'string' ? [...part].map((char) => char.charCodeAt(0)) : part)));

describe('image files', () => {
  it.each([
    [bytes([0x89], 'PNG\r\n\x1a\n', [0, 0]), 'image/png'],
    [bytes([0xff, 0xd8, 0xff, 0xe0]), 'image/jpeg'],
    [bytes('GIF89a', [1, 0]), 'image/gif'],
    [bytes('RIFF', [0, 0, 0, 0], 'WEBPVP8 '), 'image/webp'],
    [bytes([0, 0, 0, 0x20], 'ftypavif'), 'image/avif'],
    [bytes('BM', [0, 0]), 'image/bmp'],
    [bytes('<svg xmlns="http://www.w3.org/2000/svg">'), null],
    [bytes('<html><script>'), null],
    [bytes([0x89, 0x50]), null],
    [new Uint8Array(0), null],
  ])('tells %j apart as %s', (data, type) => {
    expect(sniffImageType(data)).toBe(type);
  });

  it.each([
    ['holiday.png', 'holiday'],
    ['archive.tar.gz', 'archive.tar'],
    ['photo', 'photo'],
    ['.png', 'image'],
    [undefined, 'image'],
  ])('names %s "%s"', (name, title) => expect(imageTitle(name)).toBe(title));

  it.each([
    [0, '0 Bytes'],
    [512, '512 Bytes'],
    [1536, '1.5 KB'],
    [5 * 1024 * 1024, '5 MB'],
    [1234567890, '1.15 GB'],
  ])('shows %d bytes as %s', (size, text) => expect(formatFileSize(size)).toBe(text));
});
