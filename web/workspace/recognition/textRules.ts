// Text rules shared by the recognition extractors: normalising a paste,
// folding keys, cleaning values and reading addresses.
import { parseUrlParts, type UrlParts } from '../model/urlParts';
import type { RecognitionInput } from './recognitionTypes';

const CODE_FENCE_OPEN = /^```[\w+#.-]*\s*$/;
const CODE_FENCE_CLOSE = /^```\s*$/;
const COPY_LINE = /^(复制|copy|copied!?)$/i;

/** "KEY=\"…" or "key: '…": a quoted value that may stay open at the end of its line. */
const OPENING_QUOTED_VALUE = /^\s*(?:export\s+)?[A-Za-z_][\w.-]*\s*[=:]\s*(["'])(.*)$/;

/** Where the first quote of the kind stands that no backslash escapes (inside double quotes only), or -1. */
function closingQuote(text: string, quote: string): number {
  for (let i = 0; i < text.length; i++) {
    if (quote === '"' && text[i] === '\\') i += 1;
    else if (text[i] === quote) return i;
  }
  return -1;
}

/**
 * The lines with each quoted value that spans several lines (a PEM key in a
 * .env file, which dotenv and shells read whole) joined into one, so that
 * the value stays with its key. A quote closed nowhere at the end of a
 * later line joins nothing.
 */
function joinQuotedValues(lines: string[]): string[] {
  const joined: string[] = [];
  for (let index = 0; index < lines.length; index++) {
    const opening = OPENING_QUOTED_VALUE.exec(lines[index]!);
    const quote = opening?.[1];
    let end = -1;
    if (quote && closingQuote(opening[2]!, quote) < 0) {
      for (let next = index + 1; next < lines.length && end < 0; next++) {
        const at = closingQuote(lines[next]!, quote);
        if (at < 0) continue;
        if (!/^\s*(?:#.*)?$/.test(lines[next]!.slice(at + 1))) break;
        end = next;
      }
    }
    if (end < 0) {
      joined.push(lines[index]!);
      continue;
    }
    joined.push(lines.slice(index, end + 1).join('\n'));
    index = end;
  }
  return joined;
}

/**
 * The paste without byte-order marks leading its lines, CR line ends, a surrounding code fence
 * and a "copy" line a web page put above or below it; null when nothing is
 * left to recognise.
 */
export function normalizeInput(text: string): RecognitionInput | null {
  let lines = text.replace(/^\uFEFF/gm, '').replace(/\r\n?/g, '\n').trim().split('\n');
  const dropCopyLines = () => {
    if (lines.length > 0 && COPY_LINE.test(lines[0]!.trim())) lines = lines.slice(1);
    if (lines.length > 0 && COPY_LINE.test(lines.at(-1)!.trim())) lines = lines.slice(0, -1);
  };
  // A page's "copy" button may sit inside or outside the fence.
  dropCopyLines();
  if (lines.length >= 2 && CODE_FENCE_OPEN.test(lines[0]!.trim()) && CODE_FENCE_CLOSE.test(lines.at(-1)!.trim())) {
    lines = lines.slice(1, -1);
    dropCopyLines();
  }
  const rawText = lines.join('\n').trim();
  const kept = joinQuotedValues(rawText.split('\n')).filter((line) => line.trim() !== '');
  if (!rawText || kept.length === 0) return null;
  return { rawText, lines: kept.map((line) => line.trim()), indents: kept.map((line) => line.length - line.trimStart().length) };
}

/** Lower case without whitespace, "_", ".", "-" and "/". */
export function foldKey(key: string): string {
  return key.toLowerCase().replace(/[\s_./-]+/g, '');
}

/** Lower case with only letters and digits. */
export function alphanumericKey(key: string): string {
  return key.toLowerCase().replace(/[^\p{L}\p{N}]+/gu, '');
}

/** Where a trailing comment starts: "#" or "//" at the start or after white space, outside quotes. */
function commentStart(value: string): number {
  let quote: string | null = null;
  for (let i = 0; i < value.length; i++) {
    const char = value[i]!;
    if (char === '\\') {
      i += 1;
      continue;
    }
    if (quote) {
      if (char === quote) quote = null;
      continue;
    }
    if (char === '"' || char === "'") {
      quote = char;
      continue;
    }
    const startsComment = char === '#' || (char === '/' && value[i + 1] === '/');
    if (startsComment && (i === 0 || /\s/.test(value[i - 1]!))) return i;
  }
  return -1;
}

/**
 * A written value without its trailing comment and surrounding quotes. A
 * quoted value is taken exactly as quoted: spaces inside the quotes stay.
 */
export function cleanValue(value: string): string {
  const start = commentStart(value);
  const bare = (start >= 0 ? value.slice(0, start) : value).trim();
  const ansiC = /^\$'((?:[^'\\]|\\[\s\S])*)'$/.exec(bare);
  if (ansiC) return ansiCText(ansiC[1]!);
  const quoted = /^(["'])([\s\S]*)\1$/.exec(bare);
  return quoted ? quoted[2]! : bare;
}

const ANSI_C_ESCAPES: Record<string, string> = { a: '\x07', b: '\b', e: '\x1b', E: '\x1b', f: '\f', n: '\n', r: '\r', t: '\t', v: '\v' };

/** The text of a value in a shell's ANSI-C quotes ($'…', as the .env export writes values only shells read), escapes read. */
function ansiCText(body: string): string {
  return body.replace(/\\(?:x([0-9a-fA-F]{1,2})|u([0-9a-fA-F]{1,4})|U([0-9a-fA-F]{1,8})|([0-7]{1,3})|([\s\S]))/g, (whole, hex, unicode, wide, octal, other) => {
    const code = hex ?? unicode ?? wide;
    if (code !== undefined) return String.fromCodePoint(Math.min(Number.parseInt(code, 16), 0x10ffff));
    if (octal !== undefined) return String.fromCharCode(Number.parseInt(octal, 8) & 0xff);
    if (other === '\\' || other === "'" || other === '"' || other === '?') return other;
    return ANSI_C_ESCAPES[other] ?? whole;
  });
}

const SCHEME_URL = /^[a-z][a-z0-9+.-]*:\/\//i;
const DOMAIN_SHAPED = /^(?:[a-z0-9](?:[a-z0-9-]*[a-z0-9])?\.)+[a-z]{2,}(?::\d{1,5})?(?:[/?#]\S*)?$/i;
const IPV4_SHAPED = /^\d{1,3}(?:\.\d{1,3}){3}(?::\d{1,5})?(?:[/?#]\S*)?$/;

/**
 * The text as a URL: an absolute URL with "://", a domain name read as
 * https, or an IPv4 address read as http; null otherwise.
 */
export function parseUrlText(text: string): UrlParts | null {
  const trimmed = text.trim();
  if (!trimmed || /\s/.test(trimmed)) return null;
  if (SCHEME_URL.test(trimmed)) return parseUrlParts(trimmed);
  if (IPV4_SHAPED.test(trimmed)) return parseUrlParts(`http://${trimmed}`);
  if (DOMAIN_SHAPED.test(trimmed)) return parseUrlParts(`https://${trimmed}`);
  return null;
}

/** The host name of a URL-shaped text, else the text up to the first "/", ":", "?" or "#". */
export function hostOf(text: string): string {
  const url = parseUrlText(text);
  if (url?.hostname) return url.hostname.replace(/^\[|\]$/g, '');
  return /^[^/:?#]*/.exec(text.trim())![0];
}

export function portOf(text: string): number | undefined {
  const port = parseUrlText(text)?.port;
  return port ? Number(port) : undefined;
}

export function pathOf(text: string): string {
  const url = parseUrlText(text);
  return url ? url.pathname.replace(/^\//, '') : '';
}

const HOST_LIKE = /^(?:\d{1,3}(?:\.\d{1,3}){3}|(?:[a-z0-9](?:[a-z0-9-]*[a-z0-9])?\.)+[a-z]{2,}|localhost)(?::\d{1,5})?$/i;

/** An IPv4 address, a domain name or "localhost", each with an optional port. */
export function isHostLike(text: string): boolean {
  return HOST_LIKE.test(text.trim());
}

/** A scheme and "://" (any scheme), or a JDBC address. */
export function isUrlLike(text: string): boolean {
  const trimmed = text.trim();
  return SCHEME_URL.test(trimmed) || /^jdbc:[a-z]/i.test(trimmed);
}

/** A number written with digits only, as a port. */
export function portNumber(value: string | number): number | undefined {
  const text = String(value).trim();
  if (!/^\d{1,5}$/.test(text)) return undefined;
  const port = Number(text);
  return port <= 65535 ? port : undefined;
}

export function decodePart(text: string): string {
  try {
    return decodeURIComponent(text);
  } catch {
    return text;
  }
}
