// Values that break naive quoting in .env files, YAML and shells, for the
// tests of every export that writes them and every reader that reads them back.

/** Values that break naive quoting in .env or YAML. */
export const HOSTILE_VALUES = [
  'plain',
  'with space',
  '  padded  ',
  'p$ss$word',
  '$HOME and ${PATH}',
  'back\\slash\\',
  'C:\\new\\table',
  'literal \\n and \\r',
  "it's",
  'say "hi"',
  `all 'three" quotes\``,
  'hash # not a comment',
  '#leading',
  'line one\nline two',
  'crlf\r\nend',
  'lone\rcr',
  'tab\there',
  '!bang',
  '`backquote`',
  '\u2028separator\u2029',
  'nbsp\u00a0and\ufeffbom',
  'emoji 🔑 and 中文',
  '=equals=',
  '~/home/and:~/path',
  '*.glob?[ab]',
  'a;b&c|d<e>f(g)',
  'first\nINJECTED=1',
  '',
  ' ',
];

/** Values that would make a shell run something; each would leave a file named MADE_BY_… behind. */
export const COMMAND_VALUES = [
  '$(touch MADE_BY_SUBSTITUTION)',
  '`touch MADE_BY_BACKQUOTES`',
  "'; touch MADE_BY_QUOTE_BREAK; '",
  '"; touch MADE_BY_DOUBLE_QUOTE_BREAK; "',
  "it's $(touch MADE_BY_SINGLE_QUOTE_AND_DOLLAR)",
  `both 'quotes" and \`touch MADE_BY_ALL_QUOTES\``,
  `a'b"c$(touch MADE_BY_MULTILINE)\nd`,
  "x\\'; touch MADE_BY_BACKSLASH_QUOTE; '",
  `cr'\r$(touch MADE_BY_CR)`,
  '$(touch MADE_BY_NEWLINE)\n`touch MADE_BY_NEWLINE_2`',
];
