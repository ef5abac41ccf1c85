// The searchable text of a document: the plain text of its blocks, one line
// per block, never the stored JSON or markup. Blocks that carry secrets give
// nothing at all: their values (sealed or still waiting to be sealed) and
// their labels stay out of anything search keeps or shows.

type JsonRecord = Record<string, unknown>;

/** Node types, HTML tags and data types whose names mark a block that holds secrets. */
const SECRET_BEARING_NAME = /secret|credential|password|passphrase|token|api-?key|private-?key|service|provider/i;

export function isSecretBearingName(name: string): boolean {
  return SECRET_BEARING_NAME.test(name);
}

function isRecord(value: unknown): value is JsonRecord {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function attrText(attrs: JsonRecord, name: string): string {
  const value = attrs[name];
  return typeof value === 'string' ? value : '';
}

/** Text an atom shows to the reader, one entry per line. */
function atomLines(type: string, attrs: JsonRecord): string[] {
  switch (type) {
    case 'mathBlock':
      return [attrText(attrs, 'latex')];
    case 'linkBlock':
      return [attrText(attrs, 'title'), attrText(attrs, 'url'), attrText(attrs, 'description')];
    case 'image':
      return [attrText(attrs, 'alt'), attrText(attrs, 'title')];
    default:
      return [];
  }
}

/** Inline content as the reader sees it; a hard break ends a line. */
function inlineText(node: JsonRecord): string {
  const type = String(node.type);
  if (isSecretBearingName(type)) return '';
  if (typeof node.text === 'string') return node.text;
  const attrs = isRecord(node.attrs) ? node.attrs : {};
  if (type === 'hardBreak') return '\n';
  if (type === 'mention') return `${attrText(attrs, 'mentionSuggestionChar') || '@'}${attrText(attrs, 'label')}`;
  if (type === 'emoji') return attrText(attrs, 'name') ? `:${attrText(attrs, 'name')}:` : '';
  return Array.isArray(node.content) ? node.content.map((child) => (isRecord(child) ? inlineText(child) : '')).join('') : '';
}

function isInline(node: unknown): boolean {
  if (!isRecord(node)) return false;
  return typeof node.text === 'string' || ['hardBreak', 'mention', 'emoji', 'secretBlock'].includes(String(node.type));
}

function collectJson(node: unknown, lines: string[]): void {
  if (!isRecord(node)) return;
  const type = String(node.type);
  if (isSecretBearingName(type)) return;
  const content = Array.isArray(node.content) ? (node.content as unknown[]) : [];
  if (content.length === 0) {
    lines.push(...atomLines(type, isRecord(node.attrs) ? node.attrs : {}));
    return;
  }
  // A block of inline content is one line of text (more where it breaks).
  if (content.some(isInline)) {
    lines.push(...content.map((child) => (isRecord(child) ? inlineText(child) : '')).join('').split('\n'));
    return;
  }
  for (const child of content) collectJson(child, lines);
}

// --- legacy content read as HTML --------------------------------------------------------------

const BLOCK_TAGS = new Set([
  'ADDRESS', 'ARTICLE', 'ASIDE', 'BLOCKQUOTE', 'DD', 'DETAILS', 'DIV', 'DL', 'DT', 'FIGCAPTION', 'FIGURE', 'FOOTER',
  'H1', 'H2', 'H3', 'H4', 'H5', 'H6', 'HEADER', 'HR', 'LI', 'MAIN', 'MATH-BLOCK', 'NAV', 'OL', 'P', 'PRE', 'SECTION',
  'SUMMARY', 'TABLE', 'TBODY', 'TD', 'TFOOT', 'TH', 'THEAD', 'TR', 'UL',
]);
const SKIPPED_TAGS = new Set(['SCRIPT', 'STYLE', 'TEMPLATE', 'NOSCRIPT']);

function isSecretElement(element: Element): boolean {
  if (isSecretBearingName(element.tagName)) return true;
  if (isSecretBearingName(element.getAttribute('data-type') ?? '')) return true;
  return element.getAttributeNames().some((name) => name.startsWith('data-') && isSecretBearingName(name));
}

function collectHtml(root: Node, lines: string[]): void {
  let line = '';
  const flush = () => {
    lines.push(line);
    line = '';
  };
  const visit = (node: Node, preformatted: boolean) => {
    if (node.nodeType === 3) {
      const text = node.textContent ?? '';
      if (!preformatted) {
        line += text.replace(/\s+/g, ' ');
        return;
      }
      const [first = '', ...rest] = text.split('\n');
      line += first;
      for (const part of rest) {
        flush();
        line = part;
      }
      return;
    }
    if (node.nodeType !== 1) return;
    const element = node as Element;
    if (SKIPPED_TAGS.has(element.tagName) || isSecretElement(element)) return;
    if (element.tagName === 'BR') {
      flush();
      return;
    }
    if (element.tagName === 'MATH-BLOCK') {
      flush();
      line = element.getAttribute('latex') ?? element.textContent ?? '';
      flush();
      return;
    }
    const block = BLOCK_TAGS.has(element.tagName);
    if (block && line) flush();
    for (const child of element.childNodes) visit(child, preformatted || element.tagName === 'PRE');
    if (block && line) flush();
  };
  visit(root, false);
  if (line) flush();
}

function htmlLines(html: string): string[] {
  if (typeof DOMParser === 'undefined') return [];
  // A parsed document is inert: no script runs and nothing loads.
  const parsed = new DOMParser().parseFromString(html, 'text/html');
  const lines: string[] = [];
  collectHtml(parsed.body, lines);
  return lines;
}

function parsedJson(content: string): unknown {
  if (!content.startsWith('{')) return undefined;
  try {
    return JSON.parse(content);
  } catch {
    return undefined;
  }
}

/**
 * The plain text of a stored content string: the editor document (JSON) or
 * legacy content read as HTML. One line per block, the lines joined by "\n";
 * blank lines are dropped.
 */
export function documentSearchText(content: string): string {
  if (!content) return '';
  const json = parsedJson(content);
  const lines: string[] = [];
  if (isRecord(json)) collectJson(json, lines);
  else lines.push(...htmlLines(content));
  return lines.filter((line) => line.trim() !== '').join('\n');
}
