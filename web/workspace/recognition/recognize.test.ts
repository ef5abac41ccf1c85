import { describe, expect, it } from 'vitest';
import { isSensitiveFieldKey } from '../model/sensitiveFields';
import type { FieldValue, ItemDraft } from '../model/types';
import { validateItem } from '../model/validation';
import { connectionString } from '../export/connectionString';
import { envLine } from '../export/envFormat';
import { COMMAND_VALUES, HOSTILE_VALUES } from '../testing/hostileValues';
import { getTemplate } from '../templates/templateCatalogue';
import { detailRows } from '../views/detailModel';
import { normalizeItem, PERSONAL_SCOPE } from '../model/normalize';
import { confidenceBand, recognizeServices, recognizeSnippet, usePasteRecognition } from './pasteRecognition';
import { toDraft } from './recognitionDraft';
import { recognize } from './recognize';
import { NOT_CONFIGURATION, RECOGNITION_CASES } from './testing/snippets';

/** The rows the item's detail view shows for the draft once it is saved as an item, secrets marked. */
function shownRows(draft: ItemDraft) {
  const item = normalizeItem(draft, 0, PERSONAL_SCOPE, 1)!;
  return detailRows(item, getTemplate(item.templateId, 'en-US'), isSensitiveFieldKey);
}

/**
 * The values a snippet writes after its keys (env lines, YAML, "key: value",
 * JSON leaves), each as it must be found again somewhere in the draft: a URL
 * with credentials by its user, password and host, as those land in their own fields.
 */
function writtenValues(text: string): string[] {
  let json: unknown;
  try {
    json = JSON.parse(text);
  } catch {
    json = undefined;
  }
  const raw =
    json && typeof json === 'object'
      ? texts(json as FieldValue)
      : text.split('\n').flatMap((whole) => whole.split(/\s+(?=[^\s:：=]{1,20}：)/)).flatMap((line) => {
          // A connection string (a URL, "key=value;" pairs) is one value, checked by the case's fields.
          if (/^\s*(?:jdbc:)?[a-z][a-z0-9+.-]*:\/\//i.test(line) || /^\s*jdbc:/i.test(line) || /=[^;]*;[^;]+=/.test(line)) return [];
          // A line of "key=value" words holds a value per word.
          const words = line.trim().split(/\s+/);
          if (words.length >= 2 && words.every((word) => /^[A-Za-z_][\w.-]*=\S*$/.test(word))) return words.map((word) => word.slice(word.indexOf('=') + 1));
          const match = /^\s*(?:export\s+)?["']?[^\s"'=:：|]{1,60}["']?\s*[=:：]\s*(.*?)\s*$/.exec(line);
          if (!match) return [];
          const quoted = /^(["'])(.*?)\1/.exec(match[1]!);
          const value = quoted ? quoted[2]! : match[1]!.replace(/\s+#.*$/, '');
          return [value.replace(/^Bearer\s+/i, '')];
        });
  return raw.filter(Boolean).flatMap((value) => {
    const url = /^[a-z][a-z0-9+.]*:\/\/([^:@/]*):([^@/]*)@([^:/?]+)/i.exec(value);
    return url ? [decodeURIComponent(url[1]!), decodeURIComponent(url[2]!), url[3]!].filter(Boolean) : [value];
  });
}

/** Every text inside a value, nested records included. */
function texts(value: FieldValue | undefined): string[] {
  if (typeof value === 'string') return [value];
  if (Array.isArray(value)) return value.flatMap(texts);
  if (value && typeof value === 'object') return Object.values(value).flatMap(texts);
  return [];
}

describe('paste recognition of realistic snippets', () => {
  it.each(RECOGNITION_CASES)('$title', ({ text, type, template, name, fields, secrets = [], secretKeys: masked, interpreted = [] }) => {
    const result = recognize(text, 'en-US');
    expect(result?.suggestedType).toBe(type);
    const draft = toDraft(result!, undefined, 'en-US');
    expect(draft.type).toBe(type);
    expect(draft.templateId).toBe(template);
    expect(draft.fields).toMatchObject(fields);
    if (name) expect(draft.name).toBe(name);
    const rows = shownRows(draft);
    for (const secret of secrets) {
      expect(rows.some((row) => row.value === secret), `${secret} kept whole`).toBe(true);
      for (const row of rows.filter((entry) => entry.value.includes(secret.trim()))) expect(row.secret, `${row.key} shows ${secret} masked`).toBe(true);
      expect(draft.name).not.toContain(secret.trim());
      for (const warning of result!.warnings) expect(warning.message).not.toContain(secret.trim());
    }
    if (masked) expect(rows.filter((row) => row.secret).map((row) => row.key).sort()).toEqual([...masked].sort());
    const kept = [draft.name ?? '', ...texts(draft.fields as FieldValue), ...Object.values(draft.fields ?? {}).filter((value) => typeof value === 'number').map(String)];
    for (const value of writtenValues(text).filter((written) => !interpreted.includes(written))) {
      // A value may be kept inside a JSON text that holds it (a key file kept whole).
      const inJson = JSON.stringify(value).slice(1, -1);
      expect(kept.some((entry) => entry.includes(value) || entry.includes(inJson)), `${value} kept in the draft`).toBe(true);
    }
  });

  it('drafts that need nothing more pass the item validation', () => {
    for (const { title, text } of RECOGNITION_CASES.filter((entry) => !entry.incomplete)) {
      const draft = toDraft(recognize(text, 'en-US')!, undefined, 'en-US');
      expect.soft(validateItem(draft, 'en-US'), title).toBeNull();
    }
  });
});

describe('text that is not configuration gives nothing', () => {
  it.each(NOT_CONFIGURATION)('%s', (_, text) => {
    expect(recognize(text, 'en-US')).toBeNull();
  });

  it('a paste mixing a log line with configuration keeps the log line as a leftover', () => {
    const result = recognize('2024-01-15T10:23:45Z ERROR connection refused\nDB_HOST=db.internal\nDB_NAME=app\nDB_USER=app', 'en-US')!;
    expect(result.suggestedType).toBe('database');
    expect(result.leftoverLines).toEqual(['2024-01-15T10:23:45Z ERROR connection refused']);
    expect(result.fields.note).toBe('2024-01-15T10:23:45Z ERROR connection refused');
  });
});

describe('ranking and merging', () => {
  it('a lone https URL is a website with confidence 86, for a reason told in the language asked for', () => {
    const result = recognize('https://status.example.org', 'en-US')!;
    expect(result.candidates[0]).toMatchObject({ type: 'website', score: 30, confidence: 86 });
    expect(result.confidence).toBe(86);
    expect(result.reason).toBe('Only URL detected');
    expect(recognize('https://status.example.org', 'zh-CN')!.reason).toBe('仅检测到网址');
  });

  it('environment-style keys beat key-value aliases', () => {
    const result = recognize('DB_HOST=10.0.0.9\nhost address: 10.0.0.8', 'en-US')!;
    expect(result.fields.host).toBe('10.0.0.9');
    expect(result.previewFields.find((field) => field.key === 'host')?.source).toBe('env');
  });

  it('a code fence and a copy line are ignored', () => {
    const fenced = recognize('复制\n```bash\nssh root@198.51.100.7 -p 2200\n```\nCopied!', 'en-US')!;
    expect(fenced.fields).toMatchObject({ host: '198.51.100.7', port: 2200, username: 'root' });
    expect(fenced.leftoverLines).toEqual([]);
  });

  it('close rival passwords warn without showing the chosen one, and the other is kept', () => {
    const result = recognize('DB_PASSWORD=first-secret\nlogin password: second-secret', 'en-US')!;
    // The other one keeps the key it was written under, which says it is a password.
    expect(result.fields).toMatchObject({ password: 'first-secret', metadata: { 'login password': 'second-secret' } });
    const conflict = result.warnings.find((warning) => warning.type === 'conflict');
    expect(conflict?.message).toMatch(/^Password had multiple candidates; selected /);
    expect(conflict?.message).not.toContain('secret');
  });

  it('a distant rival gives no warning', () => {
    const result = recognize('服务商 密钥\nopenai-prod sk-proj-Ab3dEf6hIj9kLm2nOp5qRs8tUv1wXy4z\nsk-proj-Ab3dEf6hIj9kLm2nOp5qRs8tUv1wXy4z', 'en-US')!;
    expect(result.fields.provider).toBe('openai-prod');
    expect(result.warnings.filter((warning) => warning.type === 'conflict')).toEqual([]);
  });

  it('a low-scoring paste warns about missing fields and low confidence', () => {
    const result = recognize('备注: 临时记录\n用户名: ops', 'zh-CN')!;
    expect(result.suggestedType).toBe('devaccess');
    expect(result.warnings.map((warning) => warning.type)).toEqual(['missing-required', 'low-confidence']);
    expect(result.warnings[0]!.message).toBe('缺少必填项：provider');
  });

  it('a chosen type other than the suggested one still keeps every secret', () => {
    const result = recognize('mysql://root:db-root-pw@10.0.0.3:3306/app', 'en-US')!;
    const draft = toDraft(result, 'server', 'en-US');
    expect(draft.templateId).toBe('server');
    expect(draft.fields).toMatchObject({ host: '10.0.0.3', port: 3306, username: 'root', password: 'db-root-pw', database: 'app' });
  });
});

describe('a snippet of several services', () => {
  const laravel = RECOGNITION_CASES.find((entry) => entry.title.startsWith('Laravel .env'))!.text;
  const summary = (text: string) =>
    recognizeServices(text, 'en-US').map(({ label, draft }) => ({ label, type: draft.type, templateId: draft.templateId, fields: draft.fields }));

  it.each([
    [
      'a framework .env: the database, the cache and the mail server, the app’s own settings as one more',
      `${laravel}\n# mail\nMAIL_MAILER=smtp\nMAIL_HOST=mailpit\nMAIL_PORT=1025\nMAIL_PASSWORD=m4il-pw\nVITE_APP_NAME="\${APP_NAME}"`,
      [
        { label: 'DB', type: 'database', templateId: 'database', fields: { dbType: 'postgresql', host: '127.0.0.1', database: 'laravel', password: 'pg-s3cret' } },
        { label: 'REDIS', type: 'database', templateId: 'cache-service', fields: { host: 'redis', port: 6379, password: 'r3dis-pw' } },
        { label: 'MAIL', type: 'platform', templateId: 'messaging', fields: { provider: 'smtp', metadata: { smtpHost: 'mailpit', password: 'm4il-pw' } } },
        { label: 'Other settings', type: 'devaccess', templateId: 'environment-config', fields: { content: expect.stringMatching(/^APP_NAME=Laravel\n[^]*APP_KEY=base64:[^]*VITE_APP_NAME=/) } },
      ],
      // Read as a kind: PostgreSQL.
      ['pgsql'],
    ],
    [
      'services and settings recognition reads nothing in, each kept as written',
      'FEATURE_FLAGS=a,b\nFEATURE_ROLLOUT=25\nDB_HOST=db.internal\nDB_USER=app\nDB_PASSWORD=pw-in-db\nTIMEZONE=UTC',
      [
        { label: 'FEATURE', type: 'devaccess', templateId: 'environment-config', fields: { content: 'FEATURE_FLAGS=a,b\nFEATURE_ROLLOUT=25' } },
        { label: 'DB', fields: { host: 'db.internal', password: 'pw-in-db' } },
        { label: 'Other settings', type: 'devaccess', templateId: 'environment-config', fields: { content: 'TIMEZONE=UTC' } },
      ],
    ],
    [
      'two database addresses',
      'PRIMARY_DB_URL=postgres://app:primary-pw@db1.internal:5432/shop\nREPLICA_DB_URL=postgres://app:replica-pw@db2.internal:5432/shop',
      [
        { label: 'PRIMARY', type: 'database', templateId: 'database', fields: { host: 'db1.internal', password: 'primary-pw' } },
        { label: 'REPLICA', type: 'database', templateId: 'database', fields: { host: 'db2.internal', password: 'replica-pw' } },
      ],
    ],
    [
      'YAML blocks',
      'spring:\n  datasource:\n    url: jdbc:postgresql://db.internal:5432/orders\n    username: orders\n    password: spr1ng-pw\n  redis:\n    host: cache.internal\n    port: 6379',
      [
        { label: 'spring.datasource', type: 'database', templateId: 'database', fields: { host: 'db.internal', password: 'spr1ng-pw' } },
        { label: 'spring.redis', type: 'database', templateId: 'cache-service', fields: { host: 'cache.internal', port: 6379 } },
      ],
    ],
    [
      'an SSH config with two hosts',
      'Host bastion\n  HostName 198.51.100.20\n  User ec2-user\n\nHost app\n  HostName 10.0.1.5\n  User ubuntu\n  ProxyJump bastion',
      [
        { label: 'bastion', type: 'server', templateId: 'server', fields: { host: '198.51.100.20', username: 'ec2-user' } },
        { label: 'app', type: 'server', templateId: 'server', fields: { host: '10.0.1.5', username: 'ubuntu' } },
      ],
    ],
  ] as [string, string, object[], string[]?][])('%s gives one item each', (_, text, expected, interpreted = []) => {
    expect(summary(text)).toMatchObject(expected);
    expect(summary(text)).toHaveLength(expected.length);
    // Adding them all keeps every value of the paste.
    const kept = recognizeServices(text, 'en-US').flatMap(({ draft }) => [
      draft.name ?? '',
      ...texts(draft.fields as FieldValue),
      ...Object.values(draft.fields ?? {}).filter((value) => typeof value === 'number').map(String),
    ]);
    for (const value of writtenValues(text).filter((written) => !interpreted.includes(written))) {
      expect(kept.some((entry) => entry.includes(value)), `${value} kept`).toBe(true);
    }
  });

  it.each([
    ['one service', 'DB_HOST=db\nDB_NAME=app\nDB_USER=app\nDB_PASSWORD=pw'],
    ['a JSON object', '{"db_host": "db", "db_user": "u", "redis_host": "cache", "redis_port": 6379}'],
    ['a lone secret beside a service', 'JWT_SECRET=x\nDB_HOST=db\nDB_USER=u'],
  ])('%s is one item', (_, text) => {
    expect(recognizeServices(text, 'en-US')).toEqual([]);
  });
});

describe('SQL Server connection strings', () => {
  const passwords = ['Pa;ss', 'a}b;c', '{braced}', ' lead and trail ', 'p=w;x=y', `q'uo"te`, 'plain'];

  it.each(passwords)('this app’s export with the password %j pastes back to the same fields', (password) => {
    const built = connectionString({ dbType: 'sqlserver', host: 'sql.example.com', port: 1433, database: 'erp;main', username: 'sa', password });
    if (!('text' in built)) throw new Error('not exported');
    const draft = toDraft(recognize(built.text, 'en-US')!, undefined, 'en-US');
    expect(draft).toMatchObject({ type: 'database', templateId: 'database' });
    expect(draft.fields).toMatchObject({ dbType: 'sqlserver', host: 'sql.example.com', port: 1433, database: 'erp;main', username: 'sa', password });
  });

  it.each([
    ['braces with a doubled closing brace', 'Server=db;Database=app;User Id=u;Password={a;b}}c};', 'a;b}c'],
    ['double quotes with a doubled quote', 'Server=db;Database=app;User Id=u;Password="say ""hi"";now"', 'say "hi";now'],
    ['single quotes', "Server=db;Database=app;User Id=u;Password='x;y'", 'x;y'],
  ])('an ADO.NET password in %s is read whole', (_, text, password) => {
    expect(recognize(text, 'en-US')!.fields).toMatchObject({ dbType: 'sqlserver', host: 'db', database: 'app', username: 'u', password });
  });

  it('an unclosed brace is no connection string', () => {
    expect(recognize('Server=db;Database=app;Password={never closed', 'en-US')?.fields.password).not.toBe('never closed');
  });
});

describe('.env values as dotenv and shells read them', () => {
  const database = 'DB_HOST=db.example.com\nDB_PORT=5432\nDB_DATABASE=shop\nDB_USERNAME=shop';
  const passwordOf = (text: string) => toDraft(recognize(text, 'en-US')!, undefined, 'en-US').fields ?? {};

  it.each([...HOSTILE_VALUES, ...COMMAND_VALUES].filter((value) => value.trim() !== ''))(
    'this app’s .env line of the password %j pastes back to the same password, nothing of it in the note',
    (password) => {
      const fields = passwordOf(`${database}\n${envLine('DB_PASSWORD', password)!.line}`);
      expect(fields).toMatchObject({ dbType: 'postgresql', host: 'db.example.com', password });
      expect(String(fields.note ?? '')).toBe('');
    },
  );

  it.each([
    ['a "|" in a bare value', 'DB_PASSWORD=p|ss', 'p|ss'],
    ['a "|" in a quoted value', 'DB_PASSWORD="a | b"', 'a | b'],
    ['double quotes over two lines', 'DB_PASSWORD="first part\nsecond part"', 'first part\nsecond part'],
    ['single quotes over three lines, a blank one inside', "export DB_PASSWORD='one\n\nthree'", 'one\n\nthree'],
    ['a quote closed by a comment', 'DB_PASSWORD="a\nb" # rotated monthly', 'a\nb'],
  ])('%s stays whole in the password', (_, line, password) => {
    const fields = passwordOf(`${database}\n${line}\nDB_SSLMODE=require`);
    expect(fields).toMatchObject({ password, metadata: { DB_SSLMODE: 'require' } });
    expect(String(fields.note ?? '')).toBe('');
  });

  it('a quote that never closes at the end of a line joins nothing', () => {
    const fields = passwordOf(`${database}\nDB_PASSWORD="unclosed\nDB_SSLMODE="require" # set`);
    expect(fields.password).toBe('"unclosed');
  });

  it('a service account in a .env file, its key over several lines, is a cloud platform item with the key whole and masked', () => {
    const key = '-----BEGIN PRIVATE KEY-----\nMIIEvQIBADANBgkqhkiG9w0BAQEFAASCBKcwggSjAgEAAoIBAQC7\nVJTUt9Us8cKjMzEfYyjiWA4R4\n-----END PRIVATE KEY-----\n';
    const text = `FIREBASE_PROJECT_ID=demo-project\nFIREBASE_CLIENT_EMAIL=deployer@demo-project.iam.gserviceaccount.com\nFIREBASE_PRIVATE_KEY="${key}"`;
    const draft = toDraft(recognize(text, 'en-US')!, undefined, 'en-US');
    expect(draft).toMatchObject({ type: 'platform', templateId: 'object-storage', name: 'Google Cloud' });
    expect(draft.fields).toMatchObject({ platformType: 'cloud', provider: 'gcp', metadata: { projectId: 'demo-project', FIREBASE_PRIVATE_KEY: key } });
    const rows = shownRows(draft);
    expect(rows.find((row) => row.value === key)?.secret).toBe(true);
    for (const row of rows.filter((entry) => !entry.secret)) expect(row.value).not.toContain('MIIEvQIBADAN');
  });
});

describe('the paste drawer', () => {
  it('recognises a paste at once, goes stale on typing, and applies the chosen type', () => {
    const drawer = usePasteRecognition(() => 'en-US');
    drawer.paste('```\nredis://:cache-pw@10.0.0.7:6379/1\n```');
    expect(drawer.state.value).toBe('parsed');
    expect(drawer.stale.value).toBe(false);
    expect(drawer.chosenType.value).toBe('database');
    drawer.text.value += '\n# edited';
    expect(drawer.stale.value).toBe(true);
    drawer.chosenType.value = 'server';
    const applied = drawer.apply()!;
    expect(applied.message).toBe('Recognized as Server. Please confirm before saving.');
    expect(applied.draft).toMatchObject({ type: 'server', fields: { host: '10.0.0.7', password: 'cache-pw' } });
    drawer.paste('just some words here');
    expect(drawer.state.value).toBe('empty');
    expect(drawer.apply()).toBeNull();
  });

  it('gives the recognition and its draft in one call', () => {
    expect(recognizeSnippet('no config in this sentence at all, sorry', 'en-US')).toBeNull();
    const snippet = recognizeSnippet('ssh admin@192.0.2.10', 'en-US')!;
    expect(snippet.result.suggestedType).toBe('server');
    expect(snippet.draft).toMatchObject({ type: 'server', templateId: 'server', fields: { host: '192.0.2.10', username: 'admin' } });
    expect(confidenceBand(snippet.result.confidence)).toBe('high');
  });
});
