// Password-manager exports (Chrome, Bitwarden, 1Password) as login-account
// candidates. Passwords, one-time password seeds and custom fields are kept
// byte for byte and as secrets; several addresses in one cell keep all but
// the first in the note; a column no field takes is kept in the metadata.
import { readLanguage, type Language } from '../../shell/i18n/language';
import { draftFromTemplate } from '../model/drafts';
import { setDraftField } from '../model/fieldValues';
import { isSensitiveFieldKey, SECRET_FIELDS_FIELD } from '../model/sensitiveFields';
import { parseUrlParts } from '../model/urlParts';
import { OTP_FIELD_KEY } from '../otp/totp';
import { getTemplate } from '../templates/templateCatalogue';
import { readCsv, type CsvRecord } from './csvReader';
import {
  decodeText,
  foldHeader,
  foldRecord,
  normalizeDraft,
  type ImportCandidate,
  type ImportFile,
  type ImportReadResult,
  type PasswordProvider,
} from './importCandidates';
import { importError, importText } from './importMessages';

export const PASSWORD_PROVIDERS: readonly PasswordProvider[] = ['chrome', 'bitwarden', '1password'];

/** The provider whose export has these (folded) header keys, or null. */
export function detectPasswordProvider(header: readonly string[]): PasswordProvider | null {
  const keys = new Set(header.map(foldHeader));
  const hasAll = (...names: string[]) => names.every((name) => keys.has(name));
  if (hasAll('type', 'loginuri', 'loginusername')) return 'bitwarden';
  if (hasAll('name', 'url', 'username', 'password')) return 'chrome';
  if (hasAll('title', 'username', 'password') && (keys.has('website') || keys.has('url'))) return '1password';
  return null;
}

interface Login {
  name: string;
  urls: string[];
  username: string;
  password: string;
  note: string;
  otp: string;
  systemName: string;
  customFields: string;
}

/** Columns each export writes that are not custom fields. */
const KNOWN_COLUMNS: Record<PasswordProvider, string[]> = {
  chrome: ['name', 'title', 'url', 'link', 'username', 'password', 'note', 'notes'],
  bitwarden: [
    'folder',
    'category',
    'favorite',
    'type',
    'name',
    'title',
    'notes',
    'fields',
    'reprompt',
    'loginuri',
    'url',
    'loginusername',
    'username',
    'loginpassword',
    'password',
    'logintotp',
    'otpauth',
    'collections',
    'organizationid',
    'loginfido2credentials',
  ],
  '1password': ['title', 'name', 'website', 'url', 'username', 'password', 'onetimepassword', 'otpauth', 'favorite', 'archived', 'tags', 'notes', 'type'],
};

/** Addresses in one cell: separated by commas, line breaks or spaces. */
function splitUrls(cell: string): string[] {
  return cell
    .split(/[\s,]+/)
    .map((url) => url.trim())
    .filter(Boolean);
}

/** Columns no export names, as "column: value" lines. */
function otherColumns(record: CsvRecord, provider: PasswordProvider): string[] {
  const known = new Set(KNOWN_COLUMNS[provider]);
  return Object.entries(record.values)
    .filter(([key, value]) => !known.has(foldHeader(key)) && value.trim())
    .map(([key, value]) => `${key}: ${value}`);
}

/** A value that says yes ("1", "true", "yes", "x"): a starred record, an archived one. */
const YES = /^(?:1|true|yes|y|x|✓)$/i;
/** Bookkeeping columns whose value here is the export's default and says nothing ("reprompt" 0 is no master-password re-prompt). */
const DEFAULT_VALUES: Record<string, RegExp> = { reprompt: /^0$/, favorite: /^(?:0|false|no)$/i, archived: /^(?:0|false|no)$/i, type: /^login$/i };

/**
 * Columns an export names that no field took: a second of two alternatives
 * (a "title" beside the "name"), or what has no field ("collections",
 * "archived", a passkey), kept under their headers as written.
 */
function unplacedColumns(record: CsvRecord, provider: PasswordProvider, used: ReadonlySet<string>): Record<string, string> {
  const known = new Set(KNOWN_COLUMNS[provider]);
  const kept: Record<string, string> = {};
  for (const [header, value] of Object.entries(record.values)) {
    const key = foldHeader(header);
    if (!known.has(key) || used.has(key) || !value.trim() || DEFAULT_VALUES[key]?.test(value.trim())) continue;
    if (key === 'favorite' && YES.test(value.trim())) continue;
    kept[header.trim()] = isSensitiveFieldKey(header) ? value : value.trim();
  }
  return kept;
}

function readLogin(record: CsvRecord, provider: PasswordProvider): { login: Login; used: Set<string> } {
  const row = foldRecord(record.values);
  // The column each value came from, so that the columns no value came from are kept elsewhere.
  const used = new Set<string>();
  const take = (keys: string[], found: (value: string) => boolean) => {
    const key = keys.find((candidate) => found(row.get(candidate) ?? ''));
    if (key === undefined) return '';
    used.add(key);
    return row.get(key)!;
  };
  const first = (...keys: string[]) => take(keys, (value) => value.trim() !== '');
  const text = (...keys: string[]) => first(...keys).trim();
  // Secrets as written: a password of spaces is still a password.
  const exact = (...keys: string[]) => take(keys, (value) => value !== '');
  const joined = (...parts: string[]) => parts.filter((part) => part.trim()).join('\n');
  const extra = otherColumns(record, provider);
  return { login: loginOf(provider, { text, first, exact, joined, extra }), used };
}

interface LoginReaders {
  text(...keys: string[]): string;
  first(...keys: string[]): string;
  exact(...keys: string[]): string;
  joined(...parts: string[]): string;
  extra: string[];
}

function loginOf(provider: PasswordProvider, { text, first, exact, joined, extra }: LoginReaders): Login {
  switch (provider) {
    case 'chrome':
      return {
        name: text('name', 'title'),
        urls: splitUrls(first('url', 'link')),
        username: text('username'),
        password: exact('password'),
        note: text('notes', 'note'),
        otp: '',
        systemName: '',
        customFields: joined(...extra),
      };
    case 'bitwarden':
      return {
        name: text('name', 'title'),
        urls: splitUrls(first('loginuri', 'url')),
        username: text('loginusername', 'username'),
        password: exact('loginpassword', 'password'),
        note: text('notes'),
        otp: exact('logintotp', 'otpauth'),
        systemName: text('folder', 'category'),
        customFields: joined(exact('fields'), ...extra),
      };
    case '1password':
      return {
        name: text('title', 'name'),
        urls: splitUrls(first('website', 'url')),
        username: text('username'),
        password: exact('password'),
        note: joined(text('notes'), text('tags')),
        otp: exact('onetimepassword', 'otpauth'),
        systemName: '',
        customFields: joined(...extra),
      };
  }
}

/** The host name of an address, "https://" assumed; empty when it does not parse. */
function hostName(url: string): string {
  const text = url.trim();
  return parseUrlParts(text.includes('://') ? text : `https://${text}`)?.hostname ?? '';
}

/** Why a record cannot be imported, or null. */
function skipReason(record: CsvRecord, login: Login, provider: PasswordProvider, language: Language): string | null {
  if (provider === 'bitwarden') {
    const type = (foldRecord(record.values).get('type') ?? '').trim();
    if (type && type.toLowerCase() !== 'login') return importText('skipped.bitwardenType', { type }, language);
  }
  if (login.urls.length > 0 || login.username || login.password) return null;
  const key = provider === 'chrome' ? 'chrome' : provider === 'bitwarden' ? 'bitwarden' : 'onePassword';
  return importText(`skipped.${key}`, {}, language);
}

function loginCandidate(record: CsvRecord, provider: PasswordProvider, fileName: string, language: Language): ImportCandidate {
  const template = getTemplate('login-account', language);
  const base = {
    id: ['password', provider, fileName, record.rowNumber].join(':'),
    sourceKind: 'password-csv' as const,
    sourceLabel: importText('rowLabel', { filename: fileName, rowNumber: record.rowNumber }, language),
    source: { filename: fileName, rowNumber: record.rowNumber, provider },
    targetType: 'account',
    targetTemplateId: 'login-account',
    targetCategoryId: template?.categoryId ?? 'credentials',
    warnings: [],
  };
  const { login, used } = readLogin(record, provider);
  const reason = skipReason(record, login, provider, language);
  if (reason) return { ...base, draft: null, providedFields: [], unsupportedReason: reason };

  const [loginUrl = '', ...otherUrls] = login.urls;
  const note = [login.note, otherUrls.length > 0 ? [importText('otherUrls', {}, language), ...otherUrls].join('\n') : '']
    .filter(Boolean)
    .join('\n');
  const draft = draftFromTemplate('account', template);
  draft.name = login.name || login.systemName || hostName(loginUrl) || importText('importedAccount', {}, language);
  draft.relatedDocIds = [];
  const values: Record<string, string> = {
    accountType: 'custom',
    loginUrl,
    username: login.username,
    password: login.password,
    systemName: login.systemName,
    note,
    mfaNote: '',
  };
  if (login.otp) values[OTP_FIELD_KEY] = login.otp;
  if (login.customFields) values[SECRET_FIELDS_FIELD] = login.customFields;
  for (const [key, value] of Object.entries(values)) setDraftField(draft, key, value);
  const unplaced = unplacedColumns(record, provider, used);
  if (Object.keys(unplaced).length > 0) setDraftField(draft, 'metadata', unplaced);
  if (YES.test((foldRecord(record.values).get('favorite') ?? '').trim())) draft.favorite = true;
  const optional = ['systemName', 'note', OTP_FIELD_KEY, SECRET_FIELDS_FIELD].filter((key) => values[key]);
  if (Object.keys(unplaced).length > 0) optional.push('metadata');
  return { ...base, draft: normalizeDraft(draft), providedFields: ['name', 'loginUrl', 'username', 'password', ...optional] };
}

/** The records of a password-manager export; the provider is detected from the header when "auto". */
export function readPasswordCsv(file: ImportFile, provider: PasswordProvider | 'auto', language: Language = readLanguage()): ImportReadResult {
  const { text, encoding } = decodeText(file.bytes);
  const table = readCsv(text);
  const chosen = provider === 'auto' ? detectPasswordProvider(table.header) : provider;
  if (!chosen) throw importError('noPasswordSource', {}, language);
  return {
    source: 'password-csv',
    delimiter: table.delimiter,
    encoding,
    candidates: table.records.map((record) => loginCandidate(record, chosen, file.name, language)),
  };
}
