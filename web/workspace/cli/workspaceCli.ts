// The developer command behind "npm run workspace": paste recognition and
// import file reading, through the same code as the app, with JSON output.
//
//   npm run -s workspace -- recognize < snippets.json
//   npm run -s workspace -- import FILE
//   npm run -s workspace -- env < drafts.json
//   npm run -s workspace -- compose < drafts.json
import { readFile } from 'node:fs/promises';
import { basename } from 'node:path';
import type { Language } from '../../shell/i18n/language';
import { guessImportSource, readImportFile } from '../import/readImportFile';
import { projectVariables, renderComposeEnvironment, renderEnvFile } from '../export/projectExport';
import { isRecord } from '../model/fieldValues';
import { normalizeItem, PERSONAL_SCOPE } from '../model/normalize';
import type { WorkspaceItem } from '../model/types';
import { recognizeSnippet } from '../recognition/pasteRecognition';

const USAGE = [
  'usage: npm run -s workspace -- recognize < snippets.json',
  '       npm run -s workspace -- import FILE',
  '       npm run -s workspace -- env < drafts.json',
  '       npm run -s workspace -- compose < drafts.json',
  '',
].join('\n');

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

/** Item drafts from standard input, shaped like the drafts "recognize" prints, as the items they would be. */
async function readDrafts(): Promise<WorkspaceItem[]> {
  const invalid = new UsageError('standard input must be a JSON array of item drafts, each with a type');
  let drafts: unknown;
  try {
    drafts = JSON.parse(await readStandardInput());
  } catch {
    throw invalid;
  }
  if (!Array.isArray(drafts) || !drafts.every(isRecord)) throw invalid;
  const now = Date.now();
  return drafts.map((draft, index) => {
    const item = normalizeItem(draft, index, PERSONAL_SCOPE, now);
    if (!item) throw invalid;
    return item;
  });
}

/** The project .env of the drafts, as the project export writes it; what dotenv reads otherwise is told on standard error. */
async function envCommand(): Promise<string> {
  const file = renderEnvFile(projectVariables(await readDrafts()), { groupByConfig: true });
  if (file.shellOnly.length > 0) process.stderr.write(`written for shells only (dotenv reads another value): ${file.shellOnly.join(', ')}\n`);
  if (file.unwritable.length > 0) process.stderr.write(`left out (a NUL character): ${file.unwritable.join(', ')}\n`);
  return file.text;
}

async function composeCommand(): Promise<string> {
  return renderComposeEnvironment(projectVariables(await readDrafts()));
}

async function main(args: string[]): Promise<number> {
  const [command, ...rest] = args;
  try {
    if (command === 'env' || command === 'compose') {
      process.stdout.write(command === 'env' ? await envCommand() : await composeCommand());
      return 0;
    }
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
