// The committed test vault: a vault the app wrote through zarel-bridge, with
// its password, recovery key and what it holds in clear. The web application
// and the zarel-vault tool are both tested against it, so a change of the
// stored format shows in both.
import { readFile } from 'node:fs/promises';
import { fileURLToPath } from 'node:url';

export const TEST_VECTOR_DIR = fileURLToPath(new URL('../../../host/tests/fixtures/test-vector/', import.meta.url));
export const TEST_VECTOR_VAULT = `${TEST_VECTOR_DIR}vault`;
export const TEST_VECTOR_EXPECTED = `${TEST_VECTOR_DIR}expected.json`;

export interface ExpectedDocument {
  id: string;
  /** Names from the root category down; null for a document no tree node shows. */
  treePath: string[] | null;
  deleted: boolean;
  content: string;
  /** The app's Markdown export of the content. */
  markdown: string;
  /** Secret values sealed inside the document, in document order. */
  secrets: string[];
}

export interface ExpectedAttachment {
  id: string;
  type: string;
  name: string;
  /** The content, base64. */
  content: string;
}

export interface TestVectorExpectation {
  password: string;
  recoveryKey: string;
  vaultId: string;
  documents: ExpectedDocument[];
  attachments: ExpectedAttachment[];
  /** The decrypted workspace data record and the plain project summary. */
  workspace: { data: unknown; meta: unknown };
  /** Whether "manifest.journal" holds changes "manifest.enc" does not have yet. */
  journalHoldsChanges: boolean;
}

export async function readTestVectorExpectation(): Promise<TestVectorExpectation> {
  return JSON.parse(await readFile(TEST_VECTOR_EXPECTED, 'utf8')) as TestVectorExpectation;
}
