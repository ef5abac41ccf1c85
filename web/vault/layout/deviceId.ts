// This installation's identity in revision ids, writer fields and new manifests.
import { browserStorage } from '../../runtime/browserStorage';

export const DEVICE_ID_KEY = 'zarel-sync-device-id';
export const LEGACY_DEVICE_ID_KEY = 'kesti-sync-device-id';

// Where local storage cannot keep a value, the id must still stay the same for this session.
let sessionDeviceId: string | null = null;

/** The local device id, made and stored the first time it is needed. */
export function getDeviceId(): string {
  const stored = browserStorage.getStringWithFallback(DEVICE_ID_KEY, LEGACY_DEVICE_ID_KEY);
  if (stored) return stored;
  sessionDeviceId ??= crypto.randomUUID();
  browserStorage.setString(DEVICE_ID_KEY, sessionDeviceId);
  return sessionDeviceId;
}

/** Milliseconds since the epoch, the device id and a random UUID, joined by ":". */
export function createRevisionId(nowMs: number = Date.now()): string {
  return `${nowMs}:${getDeviceId()}:${crypto.randomUUID()}`;
}
