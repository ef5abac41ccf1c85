// Catalogue texts of the workspace import, under `devWorkspace.import`.
import { catalogueText } from '../../shell/i18n/catalogueText';
import { readLanguage, type Language } from '../../shell/i18n/language';

export const importMessages = {
  'zh-CN': {
    devWorkspace: {
      import: {
        errors: {
          onlyTemplateFiles: '仅支持官方模板 XLSX 或 CSV 文件',
          csvTemplateMissing: 'CSV 模板文件名未包含模板标识，请重新下载官方模板或在导入前选择模板',
          unknownOfficialTemplate: '未识别的官方模板，请重新下载后重试',
          readFailed: '读取文件失败',
          noPasswordSource: '未识别到来源，请选择 Chrome、Bitwarden 或 1Password 导出的 CSV',
          configEmpty: '配置文件为空',
          jsonConfigShape: 'JSON 配置必须是对象或对象数组',
          configUnrecognized: '未能识别 {filename}{suffix} 的配置内容',
          conversionFailed: '识别结果无法转换为配置',
          parseFailed: '导入解析失败',
          importFailed: '导入失败',
          exportUnknownTemplate: '未识别的模板，无法导出 CSV',
          buildUnknownTemplate: '未识别的模板，无法构建 CSV',
          templateExportFailed: '模板导出失败',
        },
        recordSuffix: ' 第 {recordNumber} 条',
        rowLabel: '{filename} 第 {rowNumber} 行',
        recordLabel: '{filename} 第 {recordNumber} 条',
        workbookExported: '官方 XLSX 模板已导出',
        csvExported: '官方 CSV 模板已导出',
        skipped: {
          chrome: 'Chrome 记录缺少可导入的登录地址、账号或密码',
          bitwardenType: 'Bitwarden {type} 记录暂不支持导入',
          bitwarden: 'Bitwarden 登录记录缺少可导入的地址、账号或密码',
          onePassword: '1Password 记录缺少可导入的登录地址、账号或密码',
        },
        importedAccount: '导入账号',
        otherUrls: '其他地址：',
        review: {
          unrecognizedRecord: '无法识别该记录',
          unrecognizedRow: '无法识别这一行',
          fillIn: '请填写 {field}',
          devAccessNeedsField: '开发接入至少需要一项有效字段',
          duplicate: '与现有配置“{name}”重复',
          potentialDuplicate: '可能与现有配置“{name}”重复',
          untitled: '未命名',
          plan: '计划：新增 {createCount}，更新 {updateCount}，跳过 {skipCount}',
          requiredLabels: {
            url: '网址',
            panelUrl: '面板地址',
            loginAccount: '登录账号',
            username: '用户名',
            password: '密码',
            host: '主机',
            databaseName: '数据库名',
            provider: '服务商',
            apiKey: 'API Key',
            aiProvider: 'AI 服务商',
            platformName: '平台名称',
            relatedDocIds: '关联文档',
          },
        },
      },
    },
  },
  'en-US': {
    devWorkspace: {
      import: {
        errors: {
          onlyTemplateFiles: 'Only official template XLSX or CSV files are supported',
          csvTemplateMissing:
            'CSV template filename does not contain a template ID. Please re-download the official template or choose one before importing.',
          unknownOfficialTemplate: 'Unrecognized official template. Please re-download and try again.',
          readFailed: 'Failed to read file',
          noPasswordSource: 'No source detected. Please choose a CSV exported from Chrome, Bitwarden, or 1Password',
          configEmpty: 'Config file is empty',
          jsonConfigShape: 'JSON config must be an object or an array of objects',
          configUnrecognized: 'Could not recognize the config content in {filename}{suffix}',
          conversionFailed: 'Could not convert the recognition result into a config',
          parseFailed: 'Import parsing failed',
          importFailed: 'Import failed',
          exportUnknownTemplate: 'Unrecognized template. Cannot export CSV',
          buildUnknownTemplate: 'Unrecognized template. Cannot build CSV',
          templateExportFailed: 'Template export failed',
        },
        recordSuffix: ' - Record {recordNumber}',
        rowLabel: '{filename} - Row {rowNumber}',
        recordLabel: '{filename} - Record {recordNumber}',
        workbookExported: 'Official XLSX template exported',
        csvExported: 'Official CSV template exported',
        skipped: {
          chrome: 'Chrome records are missing an importable login URL, account, or password',
          bitwardenType: 'Bitwarden {type} records are not supported yet',
          bitwarden: 'Bitwarden login records are missing an importable URL, account, or password',
          onePassword: '1Password records are missing an importable login URL, account, or password',
        },
        importedAccount: 'Imported account',
        otherUrls: 'Other URLs:',
        review: {
          unrecognizedRecord: 'Could not recognize this record',
          unrecognizedRow: 'Could not recognize this row',
          fillIn: 'Please fill in {field}',
          devAccessNeedsField: 'Dev access needs at least one valid field',
          duplicate: 'Duplicates existing config “{name}”',
          potentialDuplicate: 'May duplicate existing config “{name}”',
          untitled: 'Untitled',
          plan: 'Plan: {createCount} created, {updateCount} updated, {skipCount} skipped',
          requiredLabels: {
            url: 'URL',
            panelUrl: 'Panel URL',
            loginAccount: 'Login account',
            username: 'Username',
            password: 'Password',
            host: 'Host',
            databaseName: 'Database name',
            provider: 'Provider',
            apiKey: 'API key',
            aiProvider: 'AI provider',
            platformName: 'Platform name',
            relatedDocIds: 'Linked docs',
          },
        },
      },
    },
  },
} as const satisfies Record<Language, unknown>;

/** A text under `devWorkspace.import` with its placeholders filled in. */
export function importText(key: string, params: Record<string, string | number> = {}, language: Language = readLanguage()): string {
  return catalogueText(importMessages[language], `devWorkspace.import.${key}`, params);
}

/** An import failure whose message the wizard shows as it is. */
export class ImportError extends Error {
  override name = 'ImportError';
}

export function importError(key: string, params: Record<string, string | number> = {}, language: Language = readLanguage()): ImportError {
  return new ImportError(importText(`errors.${key}`, params, language));
}
