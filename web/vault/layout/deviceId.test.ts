// @vitest-environment happy-dom
import { afterEach, describe, expect, it } from 'vitest';
import { createRevisionId, DEVICE_ID_KEY, getDeviceId, LEGACY_DEVICE_ID_KEY } from './deviceId';

afterEach(() => localStorage.clear());

const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/;

describe('device id', () => {
  it('is made once, stored, and kept', () => {
    const id = getDeviceId();
    expect(id).toMatch(UUID);
    expect(localStorage.getItem(DEVICE_ID_KEY)).toBe(id);
    expect(getDeviceId()).toBe(id);
  });

  it('carries the earlier product id forward', () => {
    localStorage.setItem(LEGACY_DEVICE_ID_KEY, 'old-device');
    expect(getDeviceId()).toBe('old-device');
    expect(localStorage.getItem(DEVICE_ID_KEY)).toBe('old-device');
  });

  it('names this device in revision ids', () => {
    localStorage.setItem(DEVICE_ID_KEY, 'dev-1');
    const [ms, device, uuid, ...rest] = createRevisionId(1700000000123).split(':');
    expect([ms, device, rest]).toEqual(['1700000000123', 'dev-1', []]);
    expect(uuid).toMatch(UUID);
    expect(createRevisionId()).not.toBe(createRevisionId());
  });
});
