// The highlighter behind the code block: lowlight, with its grammars loaded
// on first need, and results remembered per text so that re-highlighting a
// document after a keystroke in one block costs nothing for the other blocks.
import { createLowlight } from 'lowlight';

/** The languages offered, in the order of the language menu; "" is automatic detection. */
export const CODE_LANGUAGES = [
  'javascript', 'typescript', 'css', 'html', 'json', 'python', 'java', 'c', 'cpp', 'csharp', 'go', 'rust',
  'php', 'ruby', 'swift', 'kotlin', 'sql', 'bash', 'yaml', 'xml', 'markdown', 'dockerfile', 'graphql',
] as const;

const lowlight = createLowlight();
type Root = ReturnType<typeof lowlight.highlight>;

const CACHE_LIMIT = 4000;
const cache = new Map<string, Root>();
let grammars: Promise<void> | undefined;

function remembered(key: string, compute: () => Root): Root {
  const known = cache.get(key);
  if (known) return known;
  if (cache.size >= CACHE_LIMIT) cache.clear();
  const result = compute();
  cache.set(key, result);
  return result;
}

/** Forgets every highlighted text: they are the documents' code, in the clear. */
export function forgetHighlights(): void {
  cache.clear();
}

/** Whether the grammars are there; until they are, code shows unhighlighted. */
export function grammarsLoaded(): boolean {
  return lowlight.listLanguages().length > 0;
}

/** Loads the grammars, once. */
export function loadGrammars(): Promise<void> {
  grammars ??= import('./codeLanguages').then(({ CODE_GRAMMARS }) => {
    lowlight.register(CODE_GRAMMARS);
    lowlight.registerAlias({ xml: ['html'] });
    cache.clear();
  });
  return grammars;
}

const subset = [...CODE_LANGUAGES.filter((language) => language !== 'html')];

/** What the editor's code-block extension calls; automatic detection picks among the offered languages. */
export const codeHighlighter = {
  listLanguages: () => lowlight.listLanguages(),
  registered: (language: string) => lowlight.registered(language),
  highlight: (language: string, text: string) => remembered(`${language}\u0000${text}`, () => lowlight.highlight(language, text)),
  highlightAuto: (text: string) => remembered(`\u0000${text}`, () => lowlight.highlightAuto(text, { subset: grammarsLoaded() ? subset : [] })),
};
