// The developer command behind "npm run workspace": paste recognition and
// import file reading, through the same code as the app, with JSON output.
//
//   npm run -s workspace -- recognize < snippets.json
//   npm run -s workspace -- import FILE
import { readFile } from 'node:fs/promises';
import { basename } from 'node:path';
import type { Language } from '../../shell/i18n/language';
import { guessImportSource, readImportFile } from '../import/readImportFile';
import { recognizeSnippet } from '../recognition/pasteRecognition';

const USAGE = 'usage: npm run -s workspace -- recognize < snippets.json\n       npm run -s workspace -- import FILE\n';

/** Texts follow LANG: Chinese for a zh locale, English otherwise. */
function language(): Language {
  return /^zh/i.test(process.env.LANG ?? '') ? 'zh-CN' : 'en-US';
}

async function readStandardInput(): Promise<string> {
  const chunks: Buffer[] = [];
  for await (const chunk of process.stdin) chunks.push(chunk as Buffer);
  return Buffer.concat(chunks).toString('utf8');
}

class UsageError extends Error {}

async function recognizeCommand(): Promise<unknown> {
  let snippets: unknown;
  try {
    snippets = JSON.parse(await readStandardInput());
  } catch {
    throw new UsageError('standard input must be a JSON array of strings');
  }
  if (!Array.isArray(snippets) || snippets.some((snippet) => typeof snippet !== 'string')) {
    throw new UsageError('standard input must be a JSON array of strings');
  }
  return (snippets as string[]).map((snippet) => {
    const recognized = recognizeSnippet(snippet, language());
    return { result: recognized?.result ?? null, draft: recognized?.draft ?? null };
  });
}

async function importCommand(path: string | undefined): Promise<unknown> {
  if (!path) throw new UsageError('import needs a file');
  const file = { name: basename(path), bytes: new Uint8Array(await readFile(path)) };
  const read = await readImportFile(guessImportSource(file), file, { provider: 'auto' }, language());
  return {
    source: read.source,
    delimiter: read.delimiter,
    encoding: read.encoding,
    candidates: read.candidates.map((candidate) => ({
      id: candidate.id,
      rowNumber: candidate.source.rowNumber,
      draft: candidate.draft,
      unsupportedReason: candidate.unsupportedReason ?? null,
    })),
  };
}

async function main(args: string[]): Promise<number> {
  const [command, ...rest] = args;
  try {
    let output: unknown;
    if (command === 'recognize') output = await recognizeCommand();
    else if (command === 'import') output = await importCommand(rest[0]);
    else throw new UsageError(command ? `unknown command: ${command}` : 'no command');
    process.stdout.write(`${JSON.stringify(output, null, 2)}\n`);
    return 0;
  } catch (error) {
    if (error instanceof UsageError) {
      process.stderr.write(`${error.message}\n${USAGE}`);
      return 2;
    }
    process.stderr.write(`${error instanceof Error ? error.message : String(error)}\n`);
    return 1;
  }
}

process.exitCode = await main(process.argv.slice(2));
