// The upgrade applied to workspace data whenever it is read: items of older
// layouts get the current template ids, defaults and field placement.
import { readLanguage, type Language } from '../../shell/i18n/language';
import { getBuiltinTemplate } from '../templates/templateCatalogue';
import { isEmptyValue, isRecord, isSafeKey, normalizeFieldRecord, normalizeFieldValue } from './fieldValues';
import { isReservedItemField, WORKSPACE_SCHEMA_VERSION, type FieldValues } from './types';

type RawItem = Record<string, unknown> & { fields: FieldValues };

export interface UpgradeResult {
  /** The data with every item rewritten; the rest as it was read. */
  data: Record<string, unknown>;
  /** True when the data was of an older schema version and must be written back. */
  migrated: boolean;
}

/** Step 1: `fields` plus every non-reserved top-level value; values already in `fields` win. */
function gatherFields(raw: Record<string, unknown>): RawItem {
  const fields = isRecord(raw.fields) ? normalizeFieldRecord(raw.fields) : {};
  const item: RawItem = { fields };
  for (const key of Object.keys(raw)) {
    if (!isSafeKey(key)) continue;
    if (isReservedItemField(key)) {
      if (key !== 'fields') item[key] = raw[key];
      continue;
    }
    if (Object.hasOwn(fields, key)) continue;
    const normalized = normalizeFieldValue(raw[key]);
    if (normalized !== undefined) fields[key] = normalized;
  }
  return item;
}

function setDefault(fields: FieldValues, key: string, value: FieldValues[string]): void {
  if (isEmptyValue(fields[key])) fields[key] = value;
}

/** Moves a value to its new key when that is empty; the old key goes once its value lives on. */
function moveField(fields: FieldValues, from: string, to: string): void {
  if (isEmptyValue(fields[from])) {
    delete fields[from];
    return;
  }
  if (isEmptyValue(fields[to])) fields[to] = fields[from]!;
  if (fields[to] === fields[from]) delete fields[from];
}

const hasPrivateKey = (fields: FieldValues) => !isEmptyValue(fields.privateKey);

/** Step 2: retired template ids become the server template; known ids give type and category. */
function renameTemplate(item: RawItem, language: Language): void {
  const { fields } = item;
  if (item.templateId === 'ssh-key') {
    Object.assign(item, { templateId: 'server', type: 'server', categoryId: 'infrastructure' });
    setDefault(fields, 'serverType', 'ssh');
    setDefault(fields, 'authType', 'key');
    setDefault(fields, 'port', 22);
  } else if (item.templateId === 'container-cluster') {
    Object.assign(item, { templateId: 'server', type: 'server', categoryId: 'infrastructure' });
    setDefault(fields, 'serverType', 'kubernetes');
    setDefault(fields, 'authType', hasPrivateKey(fields) ? 'key' : 'password');
  }
  const template = typeof item.templateId === 'string' ? getBuiltinTemplate(item.templateId, language) : undefined;
  if (template) Object.assign(item, { type: template.formType, categoryId: template.categoryId });
}

/** Step 3: defaults of the templates whose stored forms changed. */
function fillDefaults(item: RawItem): void {
  const { fields } = item;
  switch (item.templateId) {
    case 'database':
      setDefault(fields, 'dbType', 'mysql');
      setDefault(fields, 'port', 3306);
      break;
    case 'server':
      setDefault(fields, 'serverType', 'ssh');
      setDefault(fields, 'authType', hasPrivateKey(fields) ? 'key' : 'password');
      setDefault(fields, 'port', 22);
      break;
    case 'cache-service':
      setDefault(fields, 'dbType', 'redis');
      setDefault(fields, 'cacheType', 'redis');
      setDefault(fields, 'port', 6379);
      setDefault(fields, 'tlsEnabled', 'false');
      break;
    case 'message-broker':
      setDefault(fields, 'brokerType', 'mqtt');
      setDefault(fields, 'port', 1883);
      setDefault(fields, 'tlsEnabled', 'false');
      break;
    case 'oauth-application':
      moveField(fields, 'username', 'clientId');
      moveField(fields, 'credential', 'clientSecret');
      break;
    case 'domain-dns':
      moveField(fields, 'url', 'consoleUrl');
      break;
  }
}

/** Step 4: a port written as text that reads as a number becomes the number. */
function portAsNumber(fields: FieldValues): void {
  const port = fields.port;
  if (typeof port === 'string' && port.trim() !== '' && Number.isFinite(Number(port))) fields.port = Number(port);
}

/** One item in the current layout; step 5 (only the reserved fields stay on top) follows from `gatherFields`. */
function upgradeItem(raw: unknown, language: Language): unknown {
  if (!isRecord(raw)) return raw;
  const item = gatherFields(raw);
  renameTemplate(item, language);
  fillDefaults(item);
  portAsNumber(item.fields);
  return item;
}

function upgradeItems(list: unknown, language: Language): unknown {
  return Array.isArray(list) ? list.map((raw) => upgradeItem(raw, language)) : list;
}

export function upgradeWorkspaceData(raw: unknown): UpgradeResult {
  const data = isRecord(raw) ? { ...raw } : {};
  const version = typeof data.schemaVersion === 'number' ? data.schemaVersion : 0;
  const language = readLanguage();
  data.personalItems = upgradeItems(data.personalItems, language);
  if (isRecord(data.projectItems)) {
    const projectIds = new Set(
      (Array.isArray(data.projects) ? data.projects : []).flatMap((project) =>
        isRecord(project) && typeof project.id === 'string' ? [project.id, project.id.trim()] : [],
      ),
    );
    const projectItems: Record<string, unknown> = {};
    for (const [projectId, items] of Object.entries(data.projectItems)) {
      if (isSafeKey(projectId)) projectItems[projectId] = projectIds.has(projectId) ? upgradeItems(items, language) : items;
    }
    data.projectItems = projectItems;
  }
  return { data, migrated: version < WORKSPACE_SCHEMA_VERSION };
}
