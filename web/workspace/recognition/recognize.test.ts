import { describe, expect, it } from 'vitest';
import { isSensitiveFieldKey } from '../model/sensitiveFields';
import type { FieldValue, ItemDraft } from '../model/types';
import { validateItem } from '../model/validation';
import { getTemplate } from '../templates/templateCatalogue';
import { confidenceBand, recognizeSnippet, usePasteRecognition } from './pasteRecognition';
import { toDraft } from './recognitionDraft';
import { recognize } from './recognize';
import { NOT_CONFIGURATION, RECOGNITION_CASES } from './testing/snippets';

function secretKeys(draft: ItemDraft): Set<string> {
  const template = getTemplate(draft.templateId, 'en-US');
  const keys = new Set(template?.fields.filter((field) => field.secret).map((field) => field.key));
  for (const key of Object.keys(draft.fields ?? {})) if (isSensitiveFieldKey(key)) keys.add(key);
  return keys;
}

/** Every text inside a value, nested records included. */
function texts(value: FieldValue | undefined): string[] {
  if (typeof value === 'string') return [value];
  if (Array.isArray(value)) return value.flatMap(texts);
  if (value && typeof value === 'object') return Object.values(value).flatMap(texts);
  return [];
}

describe('paste recognition of realistic snippets', () => {
  it.each(RECOGNITION_CASES)('$title', ({ text, type, template, name, fields, secrets = [] }) => {
    const result = recognize(text, 'en-US');
    expect(result?.suggestedType).toBe(type);
    const draft = toDraft(result!, undefined, 'en-US');
    expect(draft.type).toBe(type);
    expect(draft.templateId).toBe(template);
    expect(draft.fields).toMatchObject(fields);
    if (name) expect(draft.name).toBe(name);
    const secretFieldKeys = secretKeys(draft);
    for (const secret of secrets) {
      const holders = Object.entries(draft.fields!).filter(([, value]) => value === secret);
      expect(holders.length, `${secret} kept whole`).toBeGreaterThan(0);
      for (const [key, value] of Object.entries(draft.fields!)) {
        if (secretFieldKeys.has(key)) continue;
        for (const shown of texts(value)) expect(shown, `${key} holds no secret`).not.toContain(secret.trim());
      }
      expect(draft.name).not.toContain(secret.trim());
      for (const warning of result!.warnings) expect(warning.message).not.toContain(secret.trim());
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
    expect(result.fields).toMatchObject({ password: 'first-secret', password2: 'second-secret' });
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
