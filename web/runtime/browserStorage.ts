/** The page's localStorage, or null where there is none (tests, restricted contexts). */
function storageArea(): Storage | null {
  try {
    return typeof window !== 'undefined' && window.localStorage ? window.localStorage : null;
  } catch {
    return null;
  }
}

function getString(key: string): string | null {
  try {
    return storageArea()?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

function setString(key: string, value: string): void {
  try {
    storageArea()?.setItem(key, value);
  } catch {
    // A full or blocked storage loses the setting; the page keeps working.
  }
}

function remove(key: string): void {
  try {
    storageArea()?.removeItem(key);
  } catch {
    // Same as above: nothing to do without a working storage.
  }
}

function getJson<T = unknown>(key: string): T | null {
  const text = getString(key);
  if (!text) return null;
  try {
    return JSON.parse(text) as T;
  } catch {
    console.error(`[browserStorage] Failed to parse "${key}"`);
    return null;
  }
}

function setJson(key: string, value: unknown): void {
  setString(key, JSON.stringify(value));
}

/** Reads the current key, else the earlier product's key, copying it forward; the legacy entry stays. */
function getStringWithFallback(key: string, legacyKey: string): string | null {
  const current = getString(key);
  if (current !== null) return current;
  const legacy = getString(legacyKey);
  if (legacy !== null) setString(key, legacy);
  return legacy;
}

function getJsonWithFallback<T = unknown>(key: string, legacyKey: string): T | null {
  const current = getJson<T>(key);
  if (current !== null) return current;
  const legacy = getJson<T>(legacyKey);
  if (legacy !== null) setJson(key, legacy);
  return legacy;
}

/** Guarded localStorage access: never throws, absent and unreadable values read as null. */
export const browserStorage = {
  getString,
  setString,
  remove,
  getJson,
  setJson,
  getStringWithFallback,
  getJsonWithFallback,
};
