import { describe, expect, it } from 'vitest';
import { isSafeImageSrc, isSafeLinkHref } from './safeUrl';

const UNSAFE = [
  'javascript:alert(1)',
  'JavaScript:alert(1)',
  ' javascript:alert(1)',
  'java\nscript:alert(1)',
  'java\tscript:alert(1)',
  '\u0001javascript:alert(1)',
  'vbscript:msgbox(1)',
  'file:///etc/passwd',
  'data:text/html,<script>alert(1)</script>',
  'data:text/html;base64,PHNjcmlwdD5hbGVydCgxKTwvc2NyaXB0Pg==',
  'blob:https://example.com/0f0e',
  '//example.com/no-scheme',
  'relative/path.md',
  '',
];

describe('link addresses', () => {
  it.each(['http://example.com', 'https://example.com/a?b=c#d', 'HTTPS://EXAMPLE.COM', 'mailto:dev@example.com'])(
    'keeps %s',
    (href) => expect(isSafeLinkHref(href)).toBe(true),
  );

  it.each(UNSAFE)('drops %j', (href) => expect(isSafeLinkHref(href)).toBe(false));

  it('drops values that are not text', () => {
    expect(isSafeLinkHref(null)).toBe(false);
    expect(isSafeLinkHref(42)).toBe(false);
  });
});

describe('image sources', () => {
  const png = 'data:image/png;base64,iVBORw0KGgo=';

  it('keeps http and https, never mailto', () => {
    expect(isSafeImageSrc('https://example.com/a.png')).toBe(true);
    expect(isSafeImageSrc('http://example.com/a.png')).toBe(true);
    expect(isSafeImageSrc('mailto:dev@example.com')).toBe(false);
  });

  it('takes data: raster images only where asked, and never SVG or HTML', () => {
    expect(isSafeImageSrc(png)).toBe(false);
    expect(isSafeImageSrc(png, { allowDataImages: true })).toBe(true);
    expect(isSafeImageSrc('data:image/svg+xml;base64,PHN2Zz4=', { allowDataImages: true })).toBe(false);
    expect(isSafeImageSrc('data:text/html;base64,PHA+', { allowDataImages: true })).toBe(false);
  });

  it.each(UNSAFE)('drops %j', (src) => expect(isSafeImageSrc(src, { allowDataImages: true })).toBe(false));

  it('keeps an image kept in the vault by its attachment id, and nothing else of that scheme', () => {
    expect(isSafeImageSrc('zarel-attachment:0f4c1a2b-3d4e-4f50-8a6b-7c8d9e0f1a2b')).toBe(true);
    expect(isSafeImageSrc('zarel-attachment:../../manifest')).toBe(false);
    expect(isSafeImageSrc('zarel-attachment:0F4C1A2B-3D4E-4F50-8A6B-7C8D9E0F1A2B/x')).toBe(false);
  });
});
