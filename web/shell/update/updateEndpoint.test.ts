import { describe, expect, it } from 'vitest';
import { isAcceptableEndpoint } from './updateEndpoint';

describe('isAcceptableEndpoint', () => {
  it.each([
    ['', true],
    ['https://updates.example.com/updates/{{target}}/{{arch}}/{{current_version}}', true],
    ['https://127.0.0.1:8443/u', true],
    ['HTTPS://updates.example.com/', true],
    ['http://updates.example.com/', false],
    ['ftp://updates.example.com/', false],
    ['updates.example.com', false],
    ['https://', false],
    ['javascript:alert(1)', false],
  ])('%j is acceptable: %s', (address, acceptable) => {
    expect(isAcceptableEndpoint(address)).toBe(acceptable);
  });
});
