// The table of contents: every heading with text, numbered by nesting.
import type { Node as ProseMirrorNode } from '@tiptap/pm/model';

export interface TocEntry {
  /** The heading's anchor (`data-toc-id`), or null before one is assigned. */
  id: string | null;
  /** Before the heading node. */
  pos: number;
  level: number;
  /** "1", "1.1", "1.2", "2", …: levels nest, skipped levels do not add a step. */
  number: string;
  text: string;
}

/** Numbers for a run of heading levels. A heading returning to a shallower level continues its siblings' count. */
export function tocNumbers(levels: readonly number[]): string[] {
  const stack: { level: number; count: number }[] = [];
  return levels.map((level) => {
    let popped: { level: number; count: number } | undefined;
    while (stack.length && stack[stack.length - 1]!.level > level) popped = stack.pop();
    const top = stack[stack.length - 1];
    if (top?.level === level) top.count++;
    else stack.push({ level, count: (popped?.count ?? 0) + 1 });
    return stack.map((entry) => entry.count).join('.');
  });
}

export function tocEntries(doc: ProseMirrorNode): TocEntry[] {
  const headings: Omit<TocEntry, 'number'>[] = [];
  doc.descendants((node, pos) => {
    if (node.type.name !== 'heading') return true;
    if (node.textContent.trim()) {
      headings.push({ id: (node.attrs['data-toc-id'] as string | null) ?? null, pos, level: Number(node.attrs.level) || 1, text: node.textContent });
    }
    return false;
  });
  const numbers = tocNumbers(headings.map((heading) => heading.level));
  return headings.map((heading, i) => ({ ...heading, number: numbers[i]! }));
}

/** The indent of an entry of a heading level, in pixels. */
export const tocIndent = (level: number) => 10 + (level - 1) * 14;
