// Document content search: every document whose searchable text holds the
// query, with its matching lines cut to snippets. Runs on demand over the
// files store's list; a newer search always wins over one still loading.
import { computed, ref, shallowRef, type Ref } from 'vue';
import { createLogger } from '../runtime/logger';

export const SEARCH_DELAY_MS = 300;
/** How many documents are read and decrypted at once on a first search. */
const READ_CONCURRENCY = 32;
const SNIPPET_LIMIT = 100;
const BEFORE_MATCH = 20;
const AFTER_MATCH = 60;
const ELLIPSIS = '...';

const logger = createLogger('Search');

export interface SearchableDocument {
  id: string;
  name: string;
  path: string;
}

export interface LineMatch {
  /** 1-based. */
  line: number;
  content: string;
}

export interface DocumentSearchResult<D extends SearchableDocument = SearchableDocument> {
  file: D;
  matches: LineMatch[];
}

/** The matching line, trimmed; a long one is cut around the match. `needle` is lower-case. */
export function snippetOf(line: string, needle: string): string {
  const snippet = line.trim();
  if (snippet.length <= SNIPPET_LIMIT) return snippet;
  const at = Math.max(0, snippet.toLowerCase().indexOf(needle));
  const start = Math.max(0, at - BEFORE_MATCH);
  const end = Math.min(snippet.length, at + needle.length + AFTER_MATCH);
  return `${start > 0 ? ELLIPSIS : ''}${snippet.slice(start, end)}${end < snippet.length ? ELLIPSIS : ''}`;
}

/** Every line of `text` that holds `needle` (lower-case), numbered from 1. */
export function matchLines(text: string, needle: string): LineMatch[] {
  if (!needle || !text.toLowerCase().includes(needle)) return [];
  const matches: LineMatch[] = [];
  text.split('\n').forEach((line, index) => {
    if (line.toLowerCase().includes(needle)) matches.push({ line: index + 1, content: snippetOf(line, needle) });
  });
  return matches;
}

export interface TextPart {
  text: string;
  match: boolean;
}

/**
 * Cuts a snippet into plain parts and the occurrences of the query as typed,
 * compared without regard to case and taken literally. The parts are shown
 * as text, so nothing of the document is ever read as markup.
 */
export function highlightParts(snippet: string, query: string): TextPart[] {
  const needle = query.toLowerCase();
  const lower = snippet.toLowerCase();
  // Lower-casing that changes a text's length would move the marks: show it plain.
  if (!needle || lower.length !== snippet.length) return [{ text: snippet, match: false }];
  const parts: TextPart[] = [];
  let from = 0;
  for (let at = lower.indexOf(needle); at !== -1; at = lower.indexOf(needle, at + needle.length)) {
    if (at > from) parts.push({ text: snippet.slice(from, at), match: false });
    parts.push({ text: snippet.slice(at, at + needle.length), match: true });
    from = at + needle.length;
  }
  if (from < snippet.length) parts.push({ text: snippet.slice(from), match: false });
  return parts;
}

export interface DocumentSearchSource<D extends SearchableDocument> {
  /** The documents to search, in list order (trashed ones included). */
  documents(): readonly D[];
  /** The document's searchable text (see searchText). */
  text(document: D): Promise<string>;
}

export interface DocumentSearch<D extends SearchableDocument> {
  /** The query as typed. */
  query: Ref<string>;
  /** The query of the search that runs or ran last (empty before the first). */
  searchedQuery: Ref<string>;
  searching: Ref<boolean>;
  results: Ref<DocumentSearchResult<D>[]>;
  totalMatches: Ref<number>;
  /** Runs the search for `query` once typing has paused. */
  searchDocuments(query: string): void;
  /** Runs at once; resolves when this search (or a newer one) has finished. */
  runSearch(query: string): Promise<void>;
  /** Empties the query and the results; a search still running is dropped. */
  reset(): void;
}

/** Runs `work` over `items` with at most `limit` at a time, in order of start. */
async function eachLimited<T>(items: readonly T[], limit: number, work: (item: T, index: number) => Promise<void>): Promise<void> {
  let next = 0;
  const lanes = Array.from({ length: Math.min(limit, items.length) }, async () => {
    while (next < items.length) {
      const index = next++;
      await work(items[index]!, index);
    }
  });
  await Promise.all(lanes);
}

export function createDocumentSearch<D extends SearchableDocument>(
  source: DocumentSearchSource<D>,
  delayMs = SEARCH_DELAY_MS,
): DocumentSearch<D> {
  const query = ref('');
  const searchedQuery = ref('');
  const searching = ref(false);
  const results = shallowRef<DocumentSearchResult<D>[]>([]);
  const totalMatches = computed(() => results.value.reduce((sum, result) => sum + result.matches.length, 0));
  let generation = 0;
  let timer: ReturnType<typeof setTimeout> | undefined;

  async function runSearch(text: string): Promise<void> {
    clearTimeout(timer);
    const mine = ++generation;
    query.value = text;
    searchedQuery.value = text;
    if (!text.trim()) {
      results.value = [];
      searching.value = false;
      return;
    }
    const needle = text.toLowerCase();
    searching.value = true;
    const documents = source.documents();
    const found: (DocumentSearchResult<D> | undefined)[] = new Array(documents.length);
    await eachLimited(documents, READ_CONCURRENCY, async (file, index) => {
      if (mine !== generation) return;
      try {
        const matches = matchLines(await source.text(file), needle);
        if (matches.length > 0) found[index] = { file, matches };
      } catch (error) {
        logger.error('Error searching a document', error);
      }
    });
    if (mine !== generation) return;
    results.value = found.filter((result): result is DocumentSearchResult<D> => result !== undefined);
    searching.value = false;
  }

  function searchDocuments(text: string): void {
    query.value = text;
    clearTimeout(timer);
    timer = setTimeout(() => void runSearch(text), delayMs);
  }

  function reset(): void {
    clearTimeout(timer);
    generation += 1;
    query.value = '';
    searchedQuery.value = '';
    results.value = [];
    searching.value = false;
  }

  return { query, searchedQuery, searching, results, totalMatches, searchDocuments, runSearch, reset };
}
