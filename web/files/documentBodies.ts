// Document bodies when no vault holds them: the host's documents folder in the
// desktop host, local settings in a plain browser.
import { browserStorage } from '../runtime/browserStorage';
import { runtimeBridge } from '../runtime/runtimeBridge';
import { CONTENT_KEY_PREFIX } from './filesSettings';

export interface DocumentBodies {
  save(id: string, title: string, content: string): Promise<void>;
  /** A missing body reads as the empty text. */
  load(id: string): Promise<string>;
  remove(id: string): Promise<void>;
  copy(sourceId: string, targetId: string, title: string): Promise<void>;
}

export const hostDocumentBodies: DocumentBodies = {
  save: (id, _title, content) => runtimeBridge.content.saveFileContent(id, content),
  load: async (id) => (await runtimeBridge.content.getFileContent(id)) ?? '',
  remove: (id) => runtimeBridge.content.deleteFileContent(id),
  copy: (sourceId, targetId) => runtimeBridge.content.copyFileContent(sourceId, targetId),
};

export const browserDocumentBodies: DocumentBodies = {
  save: async (id, _title, content) => {
    browserStorage.setString(CONTENT_KEY_PREFIX + id, content);
    // Local settings drop writes quietly when full; a body that did not land must not count as saved.
    if (browserStorage.getString(CONTENT_KEY_PREFIX + id) !== content) throw new Error('Document could not be stored');
  },
  load: async (id) => browserStorage.getString(CONTENT_KEY_PREFIX + id) ?? '',
  remove: async (id) => browserStorage.remove(CONTENT_KEY_PREFIX + id),
  copy: async (sourceId, targetId) =>
    browserStorage.setString(CONTENT_KEY_PREFIX + targetId, browserStorage.getString(CONTENT_KEY_PREFIX + sourceId) ?? ''),
};
