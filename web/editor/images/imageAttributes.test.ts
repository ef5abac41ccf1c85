import { describe, expect, it } from 'vitest';
import { parseImageSize } from './imageAttributes';

describe('image sizes', () => {
  it.each([
    ['320', 320],
    [' 320px ', 320],
    ['50%', '50%'],
    ['100%', '100%'],
    ['', null],
    ['auto', null],
    ['0', null],
    ['150%', null],
    ['12em', null],
    ['calc(100% - 1px)', null],
  ])('reads %j as %j', (text, size) => expect(parseImageSize(text)).toBe(size));
});
