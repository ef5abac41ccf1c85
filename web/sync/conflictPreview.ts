// The two sides of a conflict as the conflict views show them: the text of
// each side line by line (an editor document block by block), with the lines
// that differ from the other side marked.
import { diffArrays } from 'diff';

export interface PreviewLine {
  text: string;
  /** Not on the other side. */
  changed: boolean;
}

export interface ConflictPreview {
  local: PreviewLine[];
  remote: PreviewLine[];
}

interface JsonNode {
  type?: string;
  text?: string;
  attrs?: Record<string, unknown>;
  content?: JsonNode[];
}

/** Blocks whose text is one line of the preview. */
const TEXT_BLOCKS: ReadonlySet<string> = new Set(['paragraph', 'heading', 'codeBlock', 'mathBlock']);

function inlineText(node: JsonNode): string {
  if (typeof node.text === 'string') return node.text;
  if (node.type === 'hardBreak') return ' ';
  return (node.content ?? []).map(inlineText).join('');
}

function blockLines(node: JsonNode, prefix: string, out: string[]): void {
  const type = node.type ?? '';
  if (type === 'tableRow') {
    out.push(`${prefix}${(node.content ?? []).map(inlineText).join(' | ')}`);
    return;
  }
  if (TEXT_BLOCKS.has(type)) {
    const level = type === 'heading' && typeof node.attrs?.level === 'number' ? `${'#'.repeat(node.attrs.level)} ` : '';
    out.push(`${prefix}${level}${inlineText(node)}`);
    return;
  }
  const children = node.content ?? [];
  if (children.length === 0 && type !== 'doc') {
    out.push(`${prefix}[${type}]`);
    return;
  }
  const inner = type === 'listItem' || type === 'taskItem' ? `${prefix}• ` : type === 'blockquote' ? `${prefix}> ` : prefix;
  for (const child of children) blockLines(child, inner, out);
}

/** A side's content as lines: an editor document block by block, any other text as it is. */
export function readableLines(content: string): string[] {
  if (content.startsWith('{')) {
    try {
      const value = JSON.parse(content) as JsonNode;
      if (value && value.type === 'doc') {
        const lines: string[] = [];
        blockLines(value, '', lines);
        return lines;
      }
    } catch {
      // Not an editor document: shown as text.
    }
  }
  const lines = content.split('\n');
  if (lines.at(-1) === '') lines.pop();
  return lines;
}

export function previewSides(local: string, remote: string): ConflictPreview {
  const parts = diffArrays(readableLines(local), readableLines(remote));
  const preview: ConflictPreview = { local: [], remote: [] };
  for (const part of parts) {
    const lines = part.value.map((text) => ({ text, changed: part.added === true || part.removed === true }));
    if (!part.added) preview.local.push(...lines);
    if (!part.removed) preview.remote.push(...lines);
  }
  return preview;
}
