// The host's reports of changes in the vault folder ("vault-file-changed"),
// sorted by what the page has to read again.
import type { VaultFileChangedPayload } from '../runtime/hostTypes';
import { runtimeBridge } from '../runtime/runtimeBridge';
import { DOCS_DIR, MANIFEST_FILE, normalizeVaultPath } from '../vault/layout/paths';

export type VaultChangeType = VaultFileChangedPayload['eventType'];

export type VaultChange =
  | { kind: 'manifest'; type: VaultChangeType }
  | { kind: 'document'; type: VaultChangeType; docId: string; path: string }
  /** The host lost track of changes (its queue overflowed): anything may have changed. */
  | { kind: 'rescan' }
  | { kind: 'other'; type: VaultChangeType; path: string };

const EVENT_TYPES = new Set<string>(['add', 'change', 'unlink'] satisfies VaultChangeType[]);
const DOCUMENT_PATH = new RegExp(`^${DOCS_DIR}/d_(.+)\\.enc$`);

/**
 * Sorts one report; null for a payload that is not one. Earlier hosts named
 * the type `type`, and paths may carry "\\" separators.
 */
export function classifyVaultChange(payload: unknown): VaultChange | null {
  if (typeof payload !== 'object' || payload === null) return null;
  const record = payload as Record<string, unknown>;
  const type = record.eventType ?? record.type;
  if (typeof type !== 'string' || !EVENT_TYPES.has(type) || typeof record.path !== 'string') return null;
  const eventType = type as VaultChangeType;
  const path = normalizeVaultPath(record.path);
  if (path === '') return eventType === 'change' ? { kind: 'rescan' } : null;
  if (path === MANIFEST_FILE) return { kind: 'manifest', type: eventType };
  const document = DOCUMENT_PATH.exec(path);
  if (document) return { kind: 'document', type: eventType, docId: document[1]!, path };
  return { kind: 'other', type: eventType, path };
}

/**
 * Passes every well-formed report to `listener` until the returned function
 * is called. That function ends every subscription to the event: the page
 * keeps one listener (the sync store's).
 */
export async function watchVaultChanges(listener: (change: VaultChange) => void): Promise<() => Promise<void>> {
  await runtimeBridge.events.onVaultFileChanged((_event, payload) => {
    const change = classifyVaultChange(payload);
    if (change) listener(change);
  });
  return () => runtimeBridge.events.offVaultFileChanged();
}
