import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import ExcelJS from 'exceljs';
import { describe, expect, it } from 'vitest';
import { artifactsDir, type DesktopApp } from './desktopApp';
import { useDesktopSession } from './desktopSession';
import { createVaultThroughScreens } from './vaultWorkspace';

const PASSWORD = 'workspace import e2e password';
const CSV_PASSWORD = ' csv pw; "quoted" ';
const XLSX_PASSWORD = '  sheet pw  ';

const present = (testId: string) => `!!document.querySelector('[data-testid=${testId}]')`;
const store = `document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s.get('devWorkspace')`;

async function waitForFile(path: string): Promise<void> {
  for (let tries = 0; tries < 100 && !existsSync(path); tries++) await new Promise((done) => setTimeout(done, 100));
  expect(existsSync(path)).toBe(true);
}

describe('workspace import in the desktop app', () => {
  let app: DesktopApp | undefined;
  const session = useDesktopSession('Import Vault');
  const { workspace, launch } = session;

  /** Chooses a file in the wizard's file field, as the file chooser would. */
  async function chooseFile(running: DesktopApp, path: string): Promise<void> {
    await running.waitUntil('the file field', present('import-file'));
    const { root } = await running.client.DOM.getDocument();
    const { nodeId } = await running.client.DOM.querySelector({ nodeId: root.nodeId, selector: '[data-testid=import-file]' });
    await running.client.DOM.setFileInputFiles({ nodeId, files: [path] });
  }

  async function importThroughWizard(running: DesktopApp, source: string, path: string): Promise<string> {
    await running.click('open-import-wizard');
    await running.click(`import-menu-${source}`);
    await chooseFile(running, path);
    await running.waitUntil('the review', present('import-plan'));
    await running.pageScreenshot(join(artifactsDir, `workspace-import-review-${source}.png`));
    await running.click('import-execute');
    return running.textOf('import-result');
  }

  it('imports a password-manager CSV and a filled-in workbook through the wizard, and saves the blank workbook', async () => {
    app = await launch();
    await createVaultThroughScreens(app, workspace.vaultDir, PASSWORD);
    // Without a project the sidebar offers to add one; the new project becomes current.
    await app.click('project-switcher');
    await app.type('project-name', 'Imports');
    await app.click('project-submit');
    await app.waitUntil('the project dialog to close', `!${present('project-dialog')}`);
    await app.waitUntil('the new project to be current', `document.querySelector('[data-testid=project-switcher]').textContent.includes('Imports')`);
    await app.click('nav-dev-workspace');
    await app.waitUntil('the workspace page', present('dev-workspace'));

    const csv = join(workspace.workDir, 'bitwarden.csv');
    writeFileSync(
      csv,
      [
        '\uFEFFfolder;favorite;type;name;notes;fields;reprompt;login_uri;login_username;login_password;login_totp',
        `Ops;;login;Console;"two\r\nlines";;0;https://console.example.com;root;"${CSV_PASSWORD.replace(/"/g, '""')}";JBSWY3DPEHPK3PXP`,
        ';;card;Visa;;;0;;;;',
      ].join('\r\n'),
    );
    expect(await importThroughWizard(app, 'password-csv', csv)).toBe('已新增 1，已更新 0，已跳过 1');
    await app.click('dialog-close');

    const book = new ExcelJS.Workbook();
    const sheet = book.addWorksheet('login-account');
    sheet.addRow(['name', 'username', 'password', 'loginUrl']);
    sheet.addRow(['Sheet login', 'sheet-user', XLSX_PASSWORD, 'https://sheet.example.com']);
    const xlsx = join(workspace.workDir, 'accounts.xlsx');
    writeFileSync(xlsx, Buffer.from(await book.xlsx.writeBuffer()));
    expect(await importThroughWizard(app, 'official-template', xlsx)).toBe('已新增 1，已更新 0，已跳过 0');
    await app.click('dialog-close');

    const items = await app.evaluate<{ name: string; password: string; otp?: string }[]>(
      `${store}.currentItems.map((item) => ({ name: item.name, password: item.fields.password, otp: item.fields.otpSecret }))`,
    );
    expect(items).toEqual([
      { name: 'Console', password: CSV_PASSWORD, otp: 'JBSWY3DPEHPK3PXP' },
      { name: 'Sheet login', password: XLSX_PASSWORD, otp: '' },
    ]);
    expect(await app.evaluate<string[]>(`[...document.querySelectorAll('[data-testid=workspace-item-name]')].map((name) => name.textContent.trim())`)).toEqual([
      'Console',
      'Sheet login',
    ]);

    const saved = join(workspace.workDir, 'template.xlsx');
    workspace.answerDialog('export_binary_file_base64', saved);
    await app.click('open-import-wizard');
    await app.click('import-menu-official-template');
    await app.click('import-download-workbook');
    await waitForFile(saved);
    const template = new ExcelJS.Workbook();
    await template.xlsx.load(new Uint8Array(readFileSync(saved)).buffer);
    expect(template.worksheets.map((worksheet) => worksheet.name)).toContain('数据库');
    expect(template.getWorksheet('登录账号')!.getRow(1).values).toEqual([undefined, '名称', '环境', '状态', '标签', '到期时间', '备注', '关联文档ID', '用户名', '密码', '登录地址', '一次性密码密钥 / otpauth 链接']);

    const csvTemplate = join(workspace.workDir, 'template.csv');
    workspace.answerDialog('export_file', csvTemplate);
    await app.click('import-download-csv');
    await waitForFile(csvTemplate);
    expect(readFileSync(csvTemplate, 'utf8').split('\n')[0]).toContain('名称');
    await app.pageScreenshot(join(artifactsDir, 'workspace-import-source.png'));
    await app.click('dialog-close');

    // The blank template filled in and saved again by a spreadsheet program on a Chinese system.
    const [header] = readFileSync(csvTemplate, 'utf8').replace(/^\uFEFF/, '').split(/\r?\n/);
    const columns = header!.split(',');
    const row = columns.map((column) => ({ 名称: '中文站点', 备注: '从表格导入', 网址: 'https://gbk.example.com' })[column] ?? '');
    const chinese = join(workspace.workDir, 'filled-gbk.csv');
    writeFileSync(chinese, execFileSync('iconv', ['-f', 'UTF-8', '-t', 'GB18030'], { input: `${header}\r\n${row.join(',')}\r\n` }));
    expect(readFileSync(chinese).includes(Buffer.from('名称')), 'the file is no UTF-8').toBe(false);
    await app.click('open-import-wizard');
    await app.click('import-menu-official-template');
    await chooseFile(app, chinese);
    await app.waitUntil('the review', present('import-plan'));
    await app.pageScreenshot(join(artifactsDir, 'workspace-import-review-gb18030.png'));
    expect(await app.textOf('import-encoding')).toContain('GB18030');
    await app.click('import-execute');
    expect(await app.textOf('import-result')).toBe('已新增 1，已更新 0，已跳过 0');
    await app.click('dialog-close');
    expect(await app.evaluate(`${store}.currentItems.find((item) => item.name === '中文站点')?.fields`)).toMatchObject({ url: 'https://gbk.example.com', note: '从表格导入' });
  });
});
