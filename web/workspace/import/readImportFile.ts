// One entry for every import source: the wizard and the developer command
// read files through it.
import { readLanguage, type Language } from '../../shell/i18n/language';
import { readCsv } from './csvReader';
import { fileText, type ImportFile, type ImportReadResult, type ImportSource, type PasswordProvider } from './importCandidates';
import { readOfficialTemplateFile } from './officialTemplates';
import { detectPasswordProvider, readPasswordCsv } from './passwordCsv';
import { readStructuredConfig } from './structuredConfig';

export interface ImportReadOptions {
  /** The template of an official template CSV; else taken from the file name. */
  templateId?: string;
  /** The password manager; "auto" detects it from the header. */
  provider?: PasswordProvider | 'auto';
}

export function readImportFile(
  source: ImportSource,
  file: ImportFile,
  options: ImportReadOptions = {},
  language: Language = readLanguage(),
): Promise<ImportReadResult> {
  switch (source) {
    case 'official-template':
      return readOfficialTemplateFile(file, options.templateId, language);
    case 'password-csv':
      return Promise.resolve().then(() => readPasswordCsv(file, options.provider ?? 'auto', language));
    case 'structured-config':
      return Promise.resolve().then(() => readStructuredConfig(file, language));
  }
}

/**
 * The source a file most likely comes from: a workbook is an official
 * template; a CSV file a password-manager export when its header says so,
 * else an official template; anything else a config file.
 */
export function guessImportSource(file: ImportFile): ImportSource {
  const extension = file.name.toLowerCase().split('.').pop();
  if (extension === 'xlsx') return 'official-template';
  if (extension === 'csv') return detectPasswordProvider(readCsv(fileText(file)).header) ? 'password-csv' : 'official-template';
  return 'structured-config';
}
