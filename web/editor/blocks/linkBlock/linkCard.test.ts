import { describe, expect, it } from 'vitest';
import { linkCardToSave, linkToOpen } from './linkCard';

const fields = (url: string) => ({ title: ' Docs ', url, description: ' The manual ' });

describe('link card addresses', () => {
  it.each([
    ['https://example.com/docs', 'https://example.com/docs'],
    ['  http://intranet.local:8080/a?b=c  ', 'http://intranet.local:8080/a?b=c'],
    ['mailto:ops@example.com', 'mailto:ops@example.com'],
    ['example.com/docs', 'https://example.com/docs'],
    ['', ''],
  ])('saves %j as %j', (url, stored) => {
    expect(linkCardToSave(fields(url))).toEqual({ ok: true, fields: { title: 'Docs', url: stored, description: 'The manual' } });
  });

  it.each([
    'javascript:alert(1)',
    ' JaVaScRiPt:alert(1)',
    'java\tscript:alert(1)',
    'vbscript:msgbox(1)',
    'data:text/html,<script>alert(1)</script>',
    'file:///etc/passwd',
    'zarel://app/index.html',
    '/relative/path',
    '//evil.example/x',
    'tel:+123456',
  ])('refuses to save %j and never opens it', (url) => {
    expect(linkCardToSave(fields(url))).toEqual({ ok: false, reason: 'unsafeUrl' });
    expect(linkToOpen(url)).toBeNull();
  });

  it('opens only a safe stored address, whatever the document holds', () => {
    expect(linkToOpen('https://example.com')).toBe('https://example.com');
    // A bare address is made whole when saved; stored bare, it is not guessed at.
    expect(linkToOpen('example.com')).toBeNull();
    expect(linkToOpen(42)).toBeNull();
    expect(linkToOpen('')).toBeNull();
  });
});
