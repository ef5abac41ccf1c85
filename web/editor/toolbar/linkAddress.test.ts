import { describe, expect, it } from 'vitest';
import { normalizeLinkAddress } from './linkAddress';

describe('link addresses', () => {
  it.each([
    ['example.com/docs', 'https://example.com/docs'],
    ['  https://example.com  ', 'https://example.com'],
    ['http://intranet.local/a?b=c', 'http://intranet.local/a?b=c'],
    ['mailto:team@example.com', 'mailto:team@example.com'],
    ['localhost:8080/x', 'https://localhost:8080/x'],
    ['tel:+123456', null],
    ['javascript:alert(1)', null],
    ['file:///etc/passwd', null],
    ['data:text/html,<script>', null],
    ['   ', null],
  ])('%s gives %s', (input, expected) => {
    expect(normalizeLinkAddress(input)).toBe(expected);
  });
});
