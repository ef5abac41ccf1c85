// The import wizard's operations over a real vault, through the host commands of zarel-bridge.
import { readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { bridgeMissing } from '../runtime/testing/bridgeProcess';
import { useImportWizard } from './import/importWizard';
import { readOfficialTemplateFile, templateCsvText } from './import/officialTemplates';
import { OTP_FIELD_KEY } from './otp/totp';
import { openWorkspaceFixture, type WorkspaceFixture } from './testing/workspaceFixture';

const PASSWORD = 'workspace import password';
const EDGE_PASSWORD = '  edge; "quoted" pw  ';
const file = (name: string, text: string) => ({ name, bytes: new TextEncoder().encode(text) });

const BITWARDEN_EXPORT = [
  '\uFEFFfolder;favorite;type;name;notes;fields;reprompt;login_uri;login_username;login_password;login_totp',
  `Ops;;login;Console;"line 1\r\nline 2";;0;https://console.example.com;root;"${EDGE_PASSWORD.replace(/"/g, '""')}";JBSWY3DPEHPK3PXPJBSWY3DP`,
  ';;login;Mail;;;0;https://mail.example.com;ops;rotated-mail-pw;',
  ';;identity;Me;;;0;;;;',
].join('\r\n');

// Key derivations on a busy machine can take seconds; the timeouts only keep a hung bridge from blocking the run.
describe.skipIf(bridgeMissing)('workspace import in a vault', { timeout: 60_000 }, () => {
  let fixture: WorkspaceFixture;

  beforeAll(async () => {
    fixture = await openWorkspaceFixture(PASSWORD);
  }, 120_000);

  afterAll(async () => {
    await fixture?.stop();
  });

  const openWorkspace = () => fixture.openWorkspace();

  it('imports a password-manager export into the current project: creates, updates a decided duplicate, skips the rest', async () => {
    const { workspace } = await openWorkspace();
    const project = await workspace.addProject(undefined, 'Operations');
    await workspace.setCurrentProject(project.id);
    const mail = await workspace.addItemToCurrentContext({
      type: 'account',
      templateId: 'login-account',
      name: 'Mail',
      relatedDocIds: ['runbook'],
      fields: { loginUrl: 'https://mail.example.com', username: 'ops', password: 'old-mail-pw', note: 'shared inbox' },
    });

    const wizard = useImportWizard(() => 'en-US');
    wizard.open('password-csv');
    expect(wizard.step.value).toBe(2);
    await wizard.readFile(file('bitwarden.csv', BITWARDEN_EXPORT));
    expect(wizard.error.value).toBeNull();
    expect(wizard.step.value).toBe(3);
    expect(wizard.reviewItems.value.map((item) => [item.status, item.resolution])).toEqual([
      ['valid', 'create'],
      ['valid', null],
      ['unsupported', 'skip'],
    ]);
    expect(wizard.planSummary.value).toBe('Plan: 1 created, 0 updated, 1 skipped');
    expect(await wizard.execute()).toBeNull();

    const console = wizard.reviewItems.value[0]!;
    const password = console.previewFields.find((field) => field.key === 'password')!;
    expect(wizard.cellText(console.id, password, password.newValue)).toBe('••••••••');
    wizard.toggleReveal(console.id, 'password');
    expect(wizard.cellText(console.id, password, password.newValue)).toBe(EDGE_PASSWORD);

    wizard.decide(wizard.reviewItems.value[1]!.id, 'update');
    expect(await wizard.execute()).toEqual({ created: 1, updated: 1, skipped: 1 });
    expect(wizard.step.value).toBe(4);

    const [updated, created] = workspace.currentItems;
    expect(updated).toMatchObject({ id: mail.id, relatedDocIds: ['runbook'], fields: { password: 'rotated-mail-pw', note: 'shared inbox', username: 'ops' } });
    expect(created).toMatchObject({ name: 'Console', fields: { password: EDGE_PASSWORD, [OTP_FIELD_KEY]: 'JBSWY3DPEHPK3PXPJBSWY3DP', note: 'line 1\r\nline 2', systemName: 'Ops' } });
    expect(await fixture.vaultHolds('JBSWY3DPEHPK3PXPJBSWY3DP')).toBe(false);

    await fixture.relock();
    expect(workspace.currentItems.map((item) => item.fields.password)).toEqual(['rotated-mail-pw', EDGE_PASSWORD]);
  });

  it('needs a current project and reports a file it cannot read on the file step', async () => {
    const { workspace } = await openWorkspace();
    const wizard = useImportWizard(() => 'en-US');
    wizard.open('structured-config');
    await wizard.readFile(file('db.env', 'DB_HOST=x\nDB_NAME=y\nDB_USER=z\n'));
    expect(wizard.error.value).toBe('Please select a project first');
    expect(wizard.step.value).toBe(2);

    const project = await workspace.addProject(undefined, 'Empty');
    await workspace.setCurrentProject(project.id);
    await wizard.readFile(file('notes.txt', 'Nothing to import here, just a friendly reminder for the team.'));
    expect(wizard.error.value).toBe('Could not recognize the config content in notes.txt');
    expect(wizard.step.value).toBe(2);
    expect(workspace.currentItems).toEqual([]);
  });

  it('saves the blank templates through the host save dialog, and a closed dialog quietly', async () => {
    await openWorkspace();
    const workbookPath = join(fixture.answersDir, 'template.xlsx');
    const csvPath = join(fixture.answersDir, 'template.csv');
    await fixture.answerDialogs({ export_binary_file_base64: workbookPath, export_file: csvPath });
    const wizard = useImportWizard(() => 'en-US');
    wizard.open('official-template');
    expect(await wizard.exportTemplate('workbook')).toBe('Official XLSX template exported');
    const read = await readOfficialTemplateFile({ name: 'template.xlsx', bytes: new Uint8Array(await readFile(workbookPath)) }, undefined, 'en-US');
    expect(read.candidates.length).toBe(wizard.templateChoices.value.length);

    wizard.changeTemplate('database');
    expect(await wizard.exportTemplate('csv')).toBe('Official CSV template exported');
    expect(await readFile(csvPath, 'utf8')).toBe(templateCsvText('database', 'en-US'));

    await fixture.answerDialogs({ export_file: null });
    expect(await wizard.exportTemplate('csv')).toBeNull();
  });
});
