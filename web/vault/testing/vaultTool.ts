// Runs zarel-vault (build/host/zarel-vault), the vault reader that works
// without the app, on vaults the app wrote, and reads back what it exported.
import { spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { readFile } from 'node:fs/promises';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

export const VAULT_TOOL = join(dirname(fileURLToPath(import.meta.url)), '../../../build/host/zarel-vault');
export const vaultToolMissing = !existsSync(VAULT_TOOL);

export interface ToolRun {
  status: number | null;
  stdout: string;
  stderr: string;
}

/** Runs the tool with `secret` (a password or recovery key) readable on descriptor 3. */
export function runVaultTool(args: string[], secret = ''): Promise<ToolRun> {
  return new Promise((resolve, reject) => {
    const child = spawn(VAULT_TOOL, args, { stdio: ['ignore', 'pipe', 'pipe', 'pipe'], detached: true });
    let stdout = '';
    let stderr = '';
    child.stdout!.setEncoding('utf8').on('data', (chunk: string) => (stdout += chunk));
    child.stderr!.setEncoding('utf8').on('data', (chunk: string) => (stderr += chunk));
    const secretPipe = child.stdio[3] as NodeJS.WritableStream;
    // The tool may exit before reading it (a usage error): that is no failure of the test.
    secretPipe.on('error', () => {});
    secretPipe.end(`${secret}\n`);
    child.once('error', reject);
    child.once('close', (status) => resolve({ status, stdout, stderr }));
  });
}

export interface ExportedDocument {
  id: string;
  file: string;
  format: 'markdown' | 'stored-json' | 'stored-html';
  tree: string[];
  inTrash: boolean;
  /** The file's text. */
  text: string;
}

/** The documents an export wrote, with the text of each file, by document id. */
export async function readExport(out: string): Promise<Map<string, ExportedDocument>> {
  const index = JSON.parse(await readFile(join(out, 'index.json'), 'utf8')) as { documents: Omit<ExportedDocument, 'text'>[] };
  const documents = new Map<string, ExportedDocument>();
  for (const document of index.documents) {
    documents.set(document.id, { ...document, text: await readFile(join(out, document.file), 'utf8') });
  }
  return documents;
}
