/** Signs that plain text on the clipboard is Markdown; any one match is enough. */
const MARKDOWN_SIGNS: readonly RegExp[] = [
  /^#+\s/m,
  /^\s*[-*+]\s/m,
  /^\s*\d+\.\s/m,
  /`[^`]+`/,
  /^```/m,
  /\[.+\]\(.+\)/,
  /^> /m,
  /\*\*.+\*\*/,
  /\*.+\*/,
  /^\|.+\|$/m,
];

export function isMarkdownLike(text: string): boolean {
  return MARKDOWN_SIGNS.some((sign) => sign.test(text));
}

/**
 * Tidies pasted Markdown before rendering: Windows line ends, runs of blank lines, and links
 * whose label or target carry stray spaces ("[ label ] ( url )" would otherwise stay text).
 */
export function normalizePastedMarkdown(text: string): string {
  return text
    .replace(/\r\n/g, '\n')
    .replace(/\n{3,}/g, '\n\n')
    .replace(/\[([^\]]*)\]\s*\(([^)]*)\)/g, (_link, label: string, target: string) => `[${label.trim()}](${target.trim()})`);
}
