import { describe, expect, it } from 'vitest';
import { viewMessages } from './viewMessages';

function keys(tree: unknown, prefix = ''): string[] {
  if (typeof tree !== 'object' || tree === null) return [prefix];
  return Object.entries(tree).flatMap(([key, value]) => keys(value, prefix ? `${prefix}.${key}` : key));
}

describe('workspace view texts', () => {
  it('exist in both languages under the same keys, none left empty', () => {
    expect(keys(viewMessages['en-US']).sort()).toEqual(keys(viewMessages['zh-CN']).sort());
    const empty = (['zh-CN', 'en-US'] as const).flatMap((language) =>
      keys(viewMessages[language]).filter((key) => {
        const value = key.split('.').reduce<unknown>((node, part) => (node as Record<string, unknown>)[part], viewMessages[language]);
        return typeof value !== 'string' || value.trim() === '';
      }),
    );
    expect(empty).toEqual([]);
  });
});
