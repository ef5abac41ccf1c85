import type { JSONContent } from '@tiptap/core';

/**
 * Markdown export of a stored document. Markdown is an exchange format: what it has no form for
 * (custom blocks, colours, alignment, underline…) is left out.
 */

/** The content string as Markdown; legacy content (not a JSON object) is returned untouched. */
export function toMarkdown(content: string): string {
  let parsed: unknown;
  try {
    parsed = JSON.parse(content);
  } catch {
    return content;
  }
  // "42" or "null" are legacy text too: they are read as HTML, so they are exported as they are.
  if (typeof parsed !== 'object' || parsed === null) return content;
  return docToMarkdown(parsed as JSONContent);
}

export function docToMarkdown(doc: JSONContent): string {
  return doc.content ? blocksToMarkdown(doc.content) : '';
}

function blocksToMarkdown(nodes: JSONContent[]): string {
  return nodes.map(blockToMarkdown).join('\n\n');
}

function blockToMarkdown(node: JSONContent): string {
  const children = node.content ?? [];
  switch (node.type) {
    case 'doc':
      return blocksToMarkdown(children);
    case 'paragraph':
      return inlineText(node, '\n');
    case 'heading':
      return `${'#'.repeat(Number(node.attrs?.level ?? 1))} ${inlineText(node, ' ')}`;
    case 'bulletList':
      return listToMarkdown(children, () => '- ');
    case 'orderedList':
      return listToMarkdown(children, (index) => `${index + 1}. `);
    case 'taskList':
      return listToMarkdown(children, () => '- ', (item) => (item.attrs?.checked ? '[x] ' : '[ ] '));
    case 'blockquote':
      return blocksToMarkdown(children)
        .split('\n')
        .map((line) => `> ${line}`)
        .join('\n');
    case 'codeBlock':
      return codeBlockToMarkdown(node);
    case 'horizontalRule':
      return '---';
    case 'image':
      return imageToMarkdown(node);
    case 'table':
      return tableToMarkdown(children);
    case 'callout':
      return `> 💡 ${blocksToMarkdown(children)}`;
    default:
      return inlineText(node, '\n');
  }
}

/**
 * One item per line; an item's further lines are indented under its text (three spaces, or the
 * marker's width for numbers from 10 on, so nested content stays inside the item).
 */
function listToMarkdown(
  items: JSONContent[],
  marker: (index: number) => string,
  checkbox: (item: JSONContent) => string = () => '',
): string {
  return items
    .map((item, index) => {
      const bullet = marker(index);
      const indent = ' '.repeat(Math.max(3, bullet.length));
      const [first = '', ...rest] = blocksToMarkdown(item.content ?? []).split('\n');
      return [bullet + checkbox(item) + first, ...rest.map((line) => indent + line)].join('\n');
    })
    .join('\n');
}

function longestBacktickRun(text: string): number {
  return Math.max(0, ...(text.match(/`+/g) ?? []).map((run) => run.length));
}

/** A fence longer than any backtick run in the code, so the code cannot close it early. */
function codeBlockToMarkdown(node: JSONContent): string {
  const code = (node.content ?? []).map((child) => child.text ?? '').join('\n');
  const fence = '`'.repeat(Math.max(3, longestBacktickRun(code) + 1));
  const language = typeof node.attrs?.language === 'string' ? node.attrs.language : '';
  return `${fence}${language}\n${code}\n${fence}`;
}

function codeSpan(text: string): string {
  const fence = '`'.repeat(longestBacktickRun(text) + 1);
  const pad = text.startsWith('`') || text.endsWith('`') ? ' ' : '';
  return `${fence}${pad}${text}${pad}${fence}`;
}

function imageToMarkdown(node: JSONContent): string {
  const attrs = node.attrs ?? {};
  const title = attrs.title ? ` "${String(attrs.title)}"` : '';
  return `![${String(attrs.alt ?? '')}](${String(attrs.src ?? '')}${title})`;
}

function tableToMarkdown(rows: JSONContent[]): string {
  if (!rows.length) return '';
  const cells = rows.map((row) => (row.content ?? []).map(cellText));
  const line = (texts: string[]) => `| ${texts.join(' | ')} |`;
  const [header = [], ...body] = cells;
  return [line(header), line(header.map(() => '---')), ...body.map(line)].join('\n');
}

/** A cell's paragraphs run together; a line break would end the table row, so it is a space. */
function cellText(cell: JSONContent): string {
  return (cell.content ?? [])
    .map((block) => inlineText(block, ' '))
    .join('')
    .replace(/\|/g, '\\|');
}

/**
 * Text with its Markdown marks, in stored mark order. `lineBreak` is what a hard break becomes:
 * a newline in paragraphs (single newlines read back as breaks), a space where a newline would
 * end the construct (headings, table cells).
 */
function inlineText(node: JSONContent, lineBreak: string): string {
  if (node.type === 'text') return (node.marks ?? []).reduce(wrapInMark, node.text ?? '');
  if (node.type === 'hardBreak') return lineBreak;
  return (node.content ?? []).map((child) => inlineText(child, lineBreak)).join('');
}

function wrapInMark(text: string, mark: { type: string; attrs?: Record<string, unknown> }): string {
  switch (mark.type) {
    case 'bold':
      return `**${text}**`;
    case 'italic':
      return `*${text}*`;
    case 'code':
      return codeSpan(text);
    case 'strike':
      return `~~${text}~~`;
    case 'link':
      return `[${text}](${typeof mark.attrs?.href === 'string' ? mark.attrs.href : ''})`;
    default:
      return text;
  }
}
