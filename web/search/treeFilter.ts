// The name filter of the document tree: which nodes stay, which folders the
// filter opens, and the highlighted runs of a label.

export interface FilterableNode {
  id: string;
  name: string;
  type: 'file' | 'folder';
}

export interface TreeFilterResult {
  /** Nodes that stay in the filtered tree. */
  kept: Set<string>;
  /** Folders the filter opens for as long as it is active. */
  opened: Set<string>;
}

/** The query as matched: trimmed and lower-cased with the locale's rules. */
export function normalizeFilterQuery(query: string): string {
  return query.trim().toLocaleLowerCase();
}

/**
 * Filters the tree below `rootId`. A document stays when its name contains the
 * query; a folder when its name does or a descendant stays. A folder kept for
 * its name alone shows no children. Ancestors of kept nodes and folders that
 * show children are opened.
 */
export function filterTree<T extends FilterableNode>(
  rootId: string,
  childrenOf: (id: string) => readonly T[],
  query: string,
): TreeFilterResult {
  const needle = normalizeFilterQuery(query);
  const kept = new Set<string>();
  const opened = new Set<string>();
  const visit = (parentId: string): boolean => {
    let any = false;
    for (const node of childrenOf(parentId)) {
      const byName = node.name.toLocaleLowerCase().includes(needle);
      const byDescendant = node.type === 'folder' && visit(node.id);
      if (byDescendant) opened.add(node.id);
      if (byName || byDescendant) {
        kept.add(node.id);
        any = true;
      }
    }
    return any;
  };
  visit(rootId);
  return { kept, opened };
}

export interface LabelRun {
  text: string;
  match: boolean;
}

/** Cuts a label into plain and matching runs, left to right, occurrences not overlapping. */
export function highlightRuns(label: string, query: string): LabelRun[] {
  const needle = normalizeFilterQuery(query);
  if (!needle) return [{ text: label, match: false }];
  const lower = label.toLocaleLowerCase();
  // Lower-casing can change a text's length; then the positions do not map back and nothing is marked.
  if (lower.length !== label.length) return [{ text: label, match: false }];
  const runs: LabelRun[] = [];
  let from = 0;
  for (let at = lower.indexOf(needle); at !== -1; at = lower.indexOf(needle, at + needle.length)) {
    if (at > from) runs.push({ text: label.slice(from, at), match: false });
    runs.push({ text: label.slice(at, at + needle.length), match: true });
    from = at + needle.length;
  }
  if (from < label.length) runs.push({ text: label.slice(from), match: false });
  return runs;
}
