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

/** Which lists a reader would join into one when they follow each other: those with the same kind of marker. */
function listFamily(node: JSONContent): 'bullet' | 'ordered' | null {
  if (node.type === 'bulletList' || node.type === 'taskList') return 'bullet';
  return node.type === 'orderedList' ? 'ordered' : null;
}

/**
 * Blocks one after another. A list right after a list of its family takes the
 * other marker ("*" for "-", ")" for "."): with the same one a reader joins
 * the two into one list.
 */
function blocksToMarkdown(nodes: JSONContent[]): string {
  let alternate = false;
  return nodes
    .map((node, i) => {
      const family = listFamily(node);
      alternate = family !== null && i > 0 && listFamily(nodes[i - 1]!) === family ? !alternate : false;
      return blockToMarkdown(node, alternate);
    })
    .join('\n\n');
}

function blockToMarkdown(node: JSONContent, alternateMarker = false): string {
  const children = node.content ?? [];
  switch (node.type) {
    case 'doc':
      return blocksToMarkdown(children);
    case 'paragraph':
      return guardLineStarts(inlineText(node, PARAGRAPH));
    case 'heading':
      return `${'#'.repeat(Number(node.attrs?.level ?? 1))} ${headingText(node)}`;
    case 'bulletList':
      return listToMarkdown(children, () => (alternateMarker ? '* ' : '- '));
    case 'orderedList':
      return listToMarkdown(children, (index) => `${index + 1}${alternateMarker ? ')' : '.'} `);
    case 'taskList':
      return listToMarkdown(children, () => (alternateMarker ? '* ' : '- '), (item) => (item.attrs?.checked ? '[x] ' : '[ ] '));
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
      return guardLineStarts(inlineText(node, PARAGRAPH));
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

/** A code span; padded where the reader strips a space from both ends, or a backtick would touch the fence. */
function codeSpan(text: string): string {
  const fence = '`'.repeat(longestBacktickRun(text) + 1);
  const edgeSpaces = text.startsWith(' ') && text.endsWith(' ') && text.trim() !== '';
  const pad = text.startsWith('`') || text.endsWith('`') || edgeSpaces ? ' ' : '';
  return `${fence}${pad}${text}${pad}${fence}`;
}

/** A link or image address; one with spaces, parentheses or angle brackets goes between < and >. */
function destination(address: string): string {
  return /[\s()<>]/.test(address) ? `<${address.replace(/[<>]/g, encodeURIComponent)}>` : address;
}

function imageToMarkdown(node: JSONContent): string {
  const attrs = node.attrs ?? {};
  const title = attrs.title ? ` "${String(attrs.title).replace(/["\\]/g, '\\$&')}"` : '';
  return `![${escapeText(String(attrs.alt ?? ''), PARAGRAPH)}](${destination(String(attrs.src ?? ''))}${title})`;
}

function tableToMarkdown(rows: JSONContent[]): string {
  if (!rows.length) return '';
  const cells = rows.map((row) => (row.content ?? []).map(cellText));
  const line = (texts: string[]) => `| ${texts.join(' | ')} |`;
  const [header = [], ...body] = cells;
  return [line(header), line(header.map(() => '---')), ...body.map(line)].join('\n');
}

/**
 * A cell's paragraphs run together; a line break would end the table row, so it is a space.
 * Every "|" is escaped, inside code too: the table row is split on bars before anything else.
 */
function cellText(cell: JSONContent): string {
  return (cell.content ?? [])
    .map((block) => inlineText(block, TABLE_CELL))
    .join('')
    .replace(/\|/g, '\\|');
}

/** Where inline text goes: what a hard break becomes, and whether bars are escaped here or by the table. */
interface InlineContext {
  lineBreak: string;
  escapeBars: boolean;
}
/** Paragraphs: single newlines read back as breaks. */
const PARAGRAPH: InlineContext = { lineBreak: '\n', escapeBars: true };
/** Headings end at the line's end: a break becomes a space. */
const HEADING: InlineContext = { lineBreak: ' ', escapeBars: true };
const TABLE_CELL: InlineContext = { lineBreak: ' ', escapeBars: false };

const ALWAYS_ESCAPED = new Set(['\\', '`', '*', '[', ']', '<', '~']);
const wordCharacter = (char: string | undefined) => !!char && /[\p{L}\p{N}]/u.test(char);

/**
 * Text that reads back as itself: every character that could start emphasis, code, a link, an
 * autolink, strikethrough or an entity is escaped. An underscore inside a word cannot, and is
 * left as it is, so identifiers stay readable.
 */
function escapeText(text: string, context: InlineContext): string {
  let escaped = '';
  for (let at = 0; at < text.length; at += 1) {
    const char = text[at]!;
    const special =
      ALWAYS_ESCAPED.has(char) ||
      (char === '|' && context.escapeBars) ||
      (char === '_' && !(wordCharacter(text[at - 1]) && wordCharacter(text[at + 1]))) ||
      (char === '&' && /^&#?\w+;/.test(text.slice(at)));
    escaped += special ? `\\${char}` : char;
  }
  return escaped;
}

/**
 * Each line of a paragraph reads back as text, not as a heading, quote, list item, rule or
 * underline. Blanks at the ends of lines are left out: leading ones would start a code block,
 * and neither survives reading anyway.
 */
function guardLineStarts(text: string): string {
  return text
    .split('\n')
    .map((line) =>
      line
        .replace(/^[ \t]+|[ \t]+$/g, '')
        .replace(/^(#{1,6})(?=[ \t]|$)/, '\\$1')
        .replace(/^>/, '\\>')
        .replace(/^([-+])(?=[ \t]|$)/, '\\$1')
        .replace(/^(?:=+|-+)$/, '\\$&')
        .replace(/^-(?=(?:[ \t]*-){2,}$)/, '\\-')
        .replace(/^(\d{1,9})([.)])(?=[ \t]|$)/, '$1\\$2'),
    )
    .join('\n');
}

/** A heading's text; a closing run of "#" would be read as the heading's end marker. */
function headingText(node: JSONContent): string {
  return inlineText(node, HEADING).replace(/([ \t])(#+)([ \t]*)$/, '$1\\$2$3');
}

type InlineMark = NonNullable<JSONContent['marks']>[number];

const DELIMITERS: Record<string, string> = { bold: '**', italic: '*', strike: '~~' };

function hrefOf(mark: InlineMark): string {
  return typeof mark.attrs?.href === 'string' ? mark.attrs.href : '';
}

/** The marks Markdown can write, in stored order; code is written as a span of its own. */
function markdownMarks(node: JSONContent): InlineMark[] {
  return (node.marks ?? []).filter((mark) => mark.type in DELIMITERS || mark.type === 'link');
}

const sameMark = (a: InlineMark, b: InlineMark) => a.type === b.type && hrefOf(a) === hrefOf(b);
const openMark = (mark: InlineMark) => (mark.type === 'link' ? '[' : DELIMITERS[mark.type]!);
const closeMark = (mark: InlineMark) =>
  mark.type === 'link' ? `](${destination(hrefOf(mark))})` : DELIMITERS[mark.type]!;

/**
 * Inline content with its marks. A mark stays open across the text nodes that share it, so
 * "**a *b***" is written as one bold run; blanks at the edges of a marked run go outside its
 * delimiters ("**bold **tail" is written "**bold** tail"), where emphasis can open and close.
 */
function inlineText(node: JSONContent, context: InlineContext): string {
  let out = '';
  const open: InlineMark[] = [];
  const closeDownTo = (keep: number) => {
    if (open.length <= keep) return;
    const trailing = /\s*$/.exec(out)![0];
    out = out.slice(0, out.length - trailing.length);
    while (open.length > keep) out += closeMark(open.pop()!);
    out += trailing;
  };
  for (const child of node.content ?? []) {
    if (child.type !== 'text') {
      closeDownTo(0);
      out += child.type === 'hardBreak' ? context.lineBreak : inlineText(child, context);
      continue;
    }
    const raw = child.text ?? '';
    const marks = markdownMarks(child);
    let keep = 0;
    while (keep < open.length && keep < marks.length && sameMark(open[keep]!, marks[keep]!)) keep += 1;
    closeDownTo(keep);
    const isCode = (child.marks ?? []).some((mark) => mark.type === 'code');
    if (!isCode && raw.trim() === '') {
      // Blanks never open a mark of their own.
      out += raw;
      continue;
    }
    const text = isCode ? codeSpan(raw) : escapeText(raw, context);
    const leading = isCode ? '' : /^\s*/.exec(text)![0];
    out += leading;
    for (const mark of marks.slice(keep)) {
      out += openMark(mark);
      open.push(mark);
    }
    out += text.slice(leading.length);
  }
  closeDownTo(0);
  return out;
}
