// The searchable texts of documents, kept in memory between searches so that
// only the first one reads and decrypts every document. An entry holds while
// its stamp (the document's content hash in a vault) is unchanged. Nothing
// here is ever written anywhere, and a vault that locks takes it all away.
import { effectScope, watch } from 'vue';
import type { FileNode } from '../files/fileNodes';
import type { useFilesStore } from '../files/filesStore';
import type { useVaultStore } from '../vault/vaultStore';
import type { DocumentSearchSource } from './documentSearch';
import { documentSearchText } from './searchText';

export interface SearchTextCache {
  /** The text for `id` at `stamp`, from `load` when the cache has none for that stamp. */
  text(id: string, stamp: string, load: () => Promise<string>): Promise<string>;
  clear(): void;
  readonly size: number;
}

export function createSearchTextCache(): SearchTextCache {
  const entries = new Map<string, { stamp: string; text: Promise<string> }>();
  return {
    text(id, stamp, load) {
      const cached = entries.get(id);
      if (cached && cached.stamp === stamp) return cached.text;
      const entry = { stamp, text: load() };
      entries.set(id, entry);
      // A failed load is tried again next time.
      entry.text.catch(() => {
        if (entries.get(id) === entry) entries.delete(id);
      });
      return entry.text;
    },
    clear: () => entries.clear(),
    get size() {
      return entries.size;
    },
  };
}

type VaultStore = ReturnType<typeof useVaultStore>;
type FilesStore = ReturnType<typeof useFilesStore>;

// One cache per vault session owner; it empties when the vault locks or another folder is chosen.
const caches = new WeakMap<VaultStore, SearchTextCache>();

export function searchTextCacheOf(vault: VaultStore): SearchTextCache {
  let cache = caches.get(vault);
  if (!cache) {
    const created = createSearchTextCache();
    effectScope(true).run(() => {
      watch(
        () => [vault.isUnlocked, vault.vaultRoot] as const,
        ([unlocked], previous) => {
          if (!unlocked || previous?.[1] !== vault.vaultRoot) created.clear();
        },
        { flush: 'sync' },
      );
    });
    caches.set(vault, created);
    cache = created;
  }
  return cache;
}

/** What changes whenever the document's body does. */
function stampOf(vault: VaultStore, node: FileNode): string {
  const entry = vault.isUnlocked ? vault.manifest?.docs[node.id] : undefined;
  return entry ? `hash:${entry.contentHash}` : `time:${node.updatedAt.getTime()}`;
}

/** The files store's documents, trashed ones included, with their searchable texts. */
export function documentSearchSource(files: FilesStore, vault: VaultStore): DocumentSearchSource<FileNode> {
  const cache = searchTextCacheOf(vault);
  return {
    documents: () => files.files.filter((node) => node.type === 'file'),
    text: (node) =>
      cache.text(node.id, stampOf(vault, node), async () => {
        const content = files.getNodeById(node.id)?.content ?? (await files.loadContent(node.id));
        return documentSearchText(content);
      }),
  };
}
