// "npm run workspace" as a process: JSON in, JSON out, a failure as its message and a non-zero exit.
import { spawn } from 'node:child_process';
import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { parse as parseDotenv } from 'dotenv';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import YAML from 'yaml';
import { sourceInBash } from '../testing/shellSource';

const ROOT = fileURLToPath(new URL('../../..', import.meta.url));

interface Run {
  code: number | null;
  stdout: string;
  stderr: string;
}

function runCommand(args: string[], input = ''): Promise<Run> {
  return new Promise((resolve, reject) => {
    const child = spawn('npm', ['run', '--silent', 'workspace', '--', ...args], { cwd: ROOT, env: { ...process.env, LANG: 'C.UTF-8' } });
    let stdout = '';
    let stderr = '';
    child.stdout.on('data', (chunk: Buffer) => (stdout += chunk.toString('utf8')));
    child.stderr.on('data', (chunk: Buffer) => (stderr += chunk.toString('utf8')));
    child.on('error', reject);
    child.on('close', (code) => resolve({ code, stdout, stderr }));
    child.stdin.end(input);
  });
}

// Starting npm and tsx takes seconds on a busy machine; the timeout only keeps a hang from blocking the run.
describe('npm run workspace', { timeout: 120_000 }, () => {
  let folder: string;

  beforeAll(async () => {
    folder = await mkdtemp(join(tmpdir(), 'zarel-workspace-cli-'));
  });

  afterAll(async () => {
    await rm(folder, { recursive: true, force: true });
  });

  it('recognizes each snippet of a JSON array, null where nothing is recognised', async () => {
    const run = await runCommand(['recognize'], JSON.stringify(['ssh deploy@10.0.0.5 -p 2222', 'just a sentence that holds nothing at all', 'PGHOST=pg\nPGDATABASE=app\nPGUSER=u\nPGPASSWORD=pw']));
    expect(run.stderr).toBe('');
    expect(run.code).toBe(0);
    const output = JSON.parse(run.stdout) as { result: { suggestedType: string; confidence: number } | null; draft: { fields: Record<string, unknown> } | null }[];
    expect(output).toHaveLength(3);
    expect(output[0]!.result).toMatchObject({ suggestedType: 'server', confidence: expect.any(Number) });
    expect(output[0]!.draft!.fields).toMatchObject({ host: '10.0.0.5', port: 2222, username: 'deploy' });
    expect(output[1]).toEqual({ result: null, draft: null });
    expect(output[2]!.draft!.fields).toMatchObject({ dbType: 'postgresql', password: 'pw' });
  });

  it('refuses input that is not an array of strings', async () => {
    const run = await runCommand(['recognize'], '{"not": "an array"}');
    expect(run.code).toBe(2);
    expect(run.stderr).toContain('standard input must be a JSON array of strings');
    expect(run.stdout).toBe('');
  });

  it('prints the project .env and Compose block of drafts as "recognize" prints them', async () => {
    const recognized = await runCommand(['recognize'], JSON.stringify(['DB_HOST=db.internal\nDB_NAME=shop\nDB_USER=app\nDB_PASSWORD=pw', 'ssh deploy@10.0.0.5 -p 2222']));
    const drafts = (JSON.parse(recognized.stdout) as { draft: Record<string, unknown> }[]).map((entry) => entry.draft);
    drafts.push({ type: 'account', name: 'Hostile', fields: { username: 'ann', password: "it's $(touch MADE_BY_CLI)" } });

    const env = await runCommand(['env'], JSON.stringify(drafts));
    expect(env.code).toBe(0);
    expect(env.stderr).toContain('ACCOUNT_PASSWORD');
    expect(env.stdout).toMatch(/^# /);
    const expected = { DB_HOST: 'db.internal', DB_DATABASE: 'shop', DB_USERNAME: 'app', DB_PASSWORD: 'pw', SSH_HOST: '10.0.0.5', SSH_PORT: '2222', ACCOUNT_PASSWORD: "it's $(touch MADE_BY_CLI)" };
    const sourced = await sourceInBash(env.stdout, Object.keys(expected));
    expect(sourced).toEqual({ values: expected, madeFiles: [] });
    expect(parseDotenv(env.stdout)).toMatchObject({ DB_HOST: 'db.internal', DB_PASSWORD: 'pw' });

    const compose = await runCommand(['compose'], JSON.stringify(drafts));
    expect(compose.code).toBe(0);
    expect(YAML.parse(compose.stdout).environment).toMatchObject({ DB_HOST: 'db.internal', SSH_PORT: 2222, ACCOUNT_PASSWORD: "it's $$(touch MADE_BY_CLI)" });
  });

  it('refuses drafts that are not an array of records with a type', async () => {
    for (const input of ['[{"name": "no type"}]', '{"type": "database"}', 'not json']) {
      const run = await runCommand(['env'], input);
      expect(run.code).toBe(2);
      expect(run.stderr).toContain('standard input must be a JSON array of item drafts');
      expect(run.stdout).toBe('');
    }
  });

  it('prints the candidates of a password-manager export', async () => {
    const path = join(folder, 'chrome.csv');
    await writeFile(path, '\uFEFFname;url;username;password\r\nShop;https://shop.example.com;ann;" pw; 1 "\r\n;;;\r\nBlank;;;\r\n');
    const run = await runCommand(['import', path]);
    expect(run.code).toBe(0);
    const output = JSON.parse(run.stdout);
    expect(output).toMatchObject({ source: 'password-csv', delimiter: ';' });
    expect(output.candidates).toEqual([
      expect.objectContaining({ id: `password:chrome:chrome.csv:2`, rowNumber: 2, unsupportedReason: null, draft: expect.objectContaining({ name: 'Shop', fields: expect.objectContaining({ password: ' pw; 1 ' }) }) }),
      { id: 'password:chrome:chrome.csv:3', rowNumber: 3, draft: null, unsupportedReason: 'Chrome records are missing an importable login URL, account, or password' },
    ]);
  });

  it('exits non-zero with the import error', async () => {
    const path = join(folder, 'notes.txt');
    await writeFile(path, 'Nothing to import here, only a friendly reminder for the whole team.');
    const run = await runCommand(['import', path]);
    expect(run.code).toBe(1);
    expect(run.stderr.trim()).toBe('Could not recognize the config content in notes.txt');
    expect(run.stdout).toBe('');
  });
});
