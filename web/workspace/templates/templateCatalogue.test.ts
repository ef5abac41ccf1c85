import { afterEach, describe, expect, it } from 'vitest';
import { customTemplateProblem, buildCustomTemplate, type CustomTemplateInput } from './customTemplates';
import { visibleFields } from './fieldVisibility';
import {
  allTemplates,
  builtinTemplates,
  defaultTemplateOf,
  findProvider,
  getTemplate,
  inferTemplateId,
  listCategories,
  officialTemplates,
  providerFields,
  searchTemplates,
  setCustomTemplates,
  startFromTemplate,
  templatesOfCategory,
} from './templateCatalogue';
import type { TemplateRecord } from './templateTypes';

const visibleKeys = (templateId: string, values: Record<string, unknown>) =>
  visibleFields(getTemplate(templateId, 'en-US')!, { fields: values }).map((field) => field.key);

afterEach(() => setCustomTemplates([]));

describe('built-in catalogue', () => {
  it('has the twenty-three templates in five categories, each form from name to note', () => {
    const templates = builtinTemplates('zh-CN');
    expect(templates).toHaveLength(23);
    expect(listCategories('en-US').map((category) => category.name)).toEqual([
      'Project entry',
      'Credentials',
      'Infrastructure',
      'External services',
      'Delivery',
    ]);
    for (const template of templates) {
      expect(template.fields[0]).toMatchObject({ key: 'name', label: '配置名称', required: true });
      expect(template.fields.at(-1)).toMatchObject({ key: 'note', label: '备注', type: 'textarea' });
      expect(template.officialTemplate?.fileSlug).toBe(template.id);
      expect(template.officialTemplate?.sampleRows).toHaveLength(1);
    }
    expect(officialTemplates('en-US')).toHaveLength(23);
  });

  it('gives every module its default template and the texts of the chosen language', () => {
    const defaults = ['website', 'panel', 'account', 'database', 'server', 'apikey', 'aiprovider', 'platform', 'devaccess'].map(
      (module) => defaultTemplateOf(module, 'en-US')?.id,
    );
    expect(defaults).toEqual([
      'project-website',
      'admin-panel',
      'login-account',
      'database',
      'server',
      'access-credential',
      'ai-provider',
      'payment',
      'git-repository',
    ]);
    expect(getTemplate('database', 'en-US')).toMatchObject({ name: 'Database', defaultValues: { dbType: 'mysql', port: 3306 } });
    expect(getTemplate('database', 'zh-CN')!.fields.find((field) => field.key === 'filePath')).toMatchObject({
      label: '数据库路径',
      aliases: ['Database file path'],
    });
    expect(templatesOfCategory('infrastructure', 'en-US').map((template) => template.id)).toEqual([
      'database',
      'server',
      'cache-service',
      'object-storage',
      'message-broker',
    ]);
  });

  it('marks the secret fields of every template', () => {
    const secrets = Object.fromEntries(
      builtinTemplates('en-US').map((template) => [template.id, template.fields.filter((field) => field.secret).map((field) => field.key)]),
    );
    expect(secrets).toMatchObject({
      'admin-panel': ['password'],
      'tls-certificate': ['content', 'secret'],
      'login-account': ['password', 'otpSecret'],
      'access-credential': ['key', 'secret'],
      'oauth-application': ['clientSecret'],
      database: ['password'],
      server: ['password', 'privateKey'],
      'object-storage': ['accessKeyId', 'accessKeySecret'],
      'ai-provider': ['apiKey'],
      payment: ['credential'],
      webhook: ['secret'],
      cicd: ['secret', 'content'],
      'environment-config': ['content'],
      'ssh-config': ['content'],
      'project-website': [],
    });
  });
});

describe('field visibility', () => {
  it.each([
    ['database', { dbType: 'sqlite' }, ['name', 'dbType', 'filePath', 'note']],
    ['database', { dbType: 'mysql' }, ['name', 'dbType', 'host', 'port', 'database', 'username', 'password', 'note']],
    ['server', { serverType: 'docker', authType: 'key' }, ['name', 'serverType', 'host', 'port', 'note']],
    ['server', { serverType: 'ssh', authType: 'key' }, ['name', 'serverType', 'host', 'port', 'username', 'authType', 'privateKey', 'note']],
    ['server', { serverType: 'other', authType: 'password' }, ['name', 'serverType', 'host', 'port', 'username', 'authType', 'password', 'note']],
    ['object-storage', { provider: 'aws' }, ['name', 'provider', 'endpoint', 'region', 'bucket', 'consoleUrl', 'note']],
    ['object-storage', { provider: 'minio' }, ['name', 'provider', 'endpoint', 'region', 'bucket', 'accessKeyId', 'accessKeySecret', 'consoleUrl', 'note']],
    ['access-credential', { credentialMode: 'access-key' }, ['name', 'credentialMode', 'provider', 'key', 'secret', 'endpoint', 'note']],
    ['cache-service', { cacheType: 'memcached' }, ['name', 'cacheType', 'host', 'port', 'password', 'tlsEnabled', 'note']],
  ])('%s with %j shows %j', (templateId, values, expected) => {
    expect(visibleKeys(templateId, values)).toEqual(expected);
  });

  it('reads a value at the top level of a draft when fields do not hold it', () => {
    const template = getTemplate('database', 'en-US')!;
    expect(visibleFields(template, { dbType: 'sqlite', fields: {} }).map((field) => field.key)).toContain('filePath');
  });
});

describe('providers', () => {
  it('finds a template provider by value or by label in either language, with its secret fields', () => {
    const aws = providerFields('cloud', 'aws', 'en-US')!;
    expect(aws.map((field) => [field.key, field.type])).toEqual([
      ['accessKeyId', 'text'],
      ['secretAccessKey', 'password'],
    ]);
    expect(findProvider('payment', '微信支付', 'en-US')).toMatchObject({ value: 'wechat-pay', label: 'WeChat Pay' });
    expect(findProvider('messaging', 'Aliyun SMS', 'zh-CN')?.value).toBe('aliyun-sms');
    expect(providerFields('cloud', 'gcp', 'en-US')!.find((field) => field.key === 'serviceAccountJson')?.type).toBe('password');
  });

  it('falls back to the general catalogue, and knows nothing of unknown providers', () => {
    expect(findProvider('map', 'amap', 'en-US')).toMatchObject({ label: 'Amap' });
    expect(providerFields('push', 'apns', 'en-US')!.map((field) => field.key)).toEqual(['keyId', 'teamId', 'bundleId', 'privateKey']);
    expect(findProvider('map', 'nonexistent', 'en-US')).toBeUndefined();
    expect(findProvider('payment', '', 'en-US')).toBeUndefined();
  });

  it('gives every provider field a placeholder that is never a real credential', () => {
    for (const template of builtinTemplates('en-US')) {
      for (const provider of template.providers ?? []) {
        for (const field of provider.fields) {
          expect(field.placeholder).toBeTruthy();
          if (field.type === 'password') expect(field.placeholder).toMatch(/^•+/);
        }
      }
    }
  });
});

describe('template search', () => {
  it('matches names, keywords, tags and category names in a category or across all', () => {
    expect(searchTemplates('redis', 'all', 'en-US').map((template) => template.id)).toEqual(['cache-service']);
    expect(searchTemplates('  OAUTH ', 'credentials', 'en-US').map((template) => template.id)).toEqual(['oauth-application']);
    expect(searchTemplates('', 'delivery', 'en-US')).toHaveLength(5);
    expect(searchTemplates('基础设施', 'all', 'zh-CN').map((template) => template.id)).toEqual([
      'database',
      'server',
      'cache-service',
      'object-storage',
      'message-broker',
    ]);
    expect(searchTemplates('redis', 'delivery', 'en-US')).toEqual([]);
  });
});

describe('template inference', () => {
  it.each([
    [{ type: 'apikey', name: 'GitHub OAuth app' }, '', 'oauth-application'],
    [{ type: 'apikey', name: 'Payment callback' }, '', 'webhook'],
    [{ type: 'apikey', name: 'Maps key' }, '', 'access-credential'],
    [{ type: 'website', fields: { url: 'https://dash.cloudflare.com' } }, '', 'domain-dns'],
    [{ type: 'website', name: 'Homepage' }, '', 'project-website'],
    [{ type: 'database', name: 'Session store' }, 'redis', 'cache-service'],
    [{ type: 'database', name: 'Events', provider: 'Kafka' }, '', 'message-broker'],
    [{ type: 'platform', name: 'Assets bucket' }, '', 'object-storage'],
    [{ type: 'platform', name: 'Sentry', platformType: 'monitoring' }, '', 'observability'],
    [{ type: 'platform', name: 'Tencent', platformType: 'social' }, '', 'social-platform'],
    [{ type: 'devaccess', name: 'Edge cert', fields: { content: 'TLS chain' } }, '', 'tls-certificate'],
    [{ type: 'devaccess', name: 'Jump hosts', accessType: 'sshconfig' }, '', 'ssh-config'],
    [{ type: 'devaccess', name: 'npm token' }, '', 'registry'],
    [{ type: 'devaccess', name: 'Repo', accessType: 'git' }, '', 'git-repository'],
    [{ type: 'server', name: 'anything' }, '', 'server'],
  ])('%j (hint %j) → %s', (item, hint, expected) => {
    expect(inferTemplateId(item, hint, 'en-US')).toBe(expected);
  });
});

describe('custom templates', () => {
  const input = (fields: CustomTemplateInput['fields'], name = 'Feature flags'): CustomTemplateInput => ({
    name,
    formType: 'apikey',
    tagText: 'flags， rollout,,ops , beta',
    fields,
  });

  it('builds a template with the name field first, keywords from the tag text and the module export profile', () => {
    const built = buildCustomTemplate(
      input([
        { key: ' sdkKey ', label: ' SDK key ', type: 'password', secret: true, required: true },
        { key: 'environmentName', label: 'Environment', type: 'text' },
      ]),
      'en-US',
    );
    expect(built).toMatchObject({
      name: 'Feature flags',
      categoryId: 'credentials',
      formType: 'apikey',
      keywords: ['flags', 'rollout', 'ops', 'beta'],
      tags: ['flags', 'rollout', 'ops'],
      icon: 'settings-2',
      order: 1000,
      exportProfile: 'access-credential',
    });
    expect(built.fields.map((field) => [field.key, field.label, field.secret])).toEqual([
      ['name', 'Config name', false],
      ['sdkKey', 'SDK key', true],
      ['environmentName', 'Environment', false],
    ]);
  });

  it.each([
    ['an empty name', input([{ key: 'a', label: 'A', type: 'text' }], '  '), 'Please fill in the template name'],
    ['a field without key', input([{ key: ' ', label: 'A', type: 'text' }]), 'Field 1 has no key'],
    ['a field without label', input([{ key: 'a', label: 'A', type: 'text' }, { key: 'b', label: ' ', type: 'text' }]), 'Field 2 has no label'],
    ['two fields with one key', input([{ key: 'token', label: 'A', type: 'text' }, { key: 'token', label: 'B', type: 'password' }]), 'The field key “token” is used twice'],
    ['the prototype key', input([{ key: '__proto__', label: 'A', type: 'text' }]), 'The field key “__proto__” is reserved; please choose another'],
    ['a reserved item field', input([{ key: 'fields', label: 'A', type: 'text' }]), 'The field key “fields” is reserved; please choose another'],
    ['the name field', input([{ key: 'name', label: 'A', type: 'text' }]), 'The field key “name” is reserved; please choose another'],
    ['the provider values record', input([{ key: 'metadata', label: 'A', type: 'text' }]), 'The field key “metadata” is reserved; please choose another'],
  ])('refuses %s', (_case, candidate, message) => {
    expect(customTemplateProblem(candidate, 'en-US')).toBe(message);
    expect(() => buildCustomTemplate(candidate, 'en-US')).toThrow(message);
  });

  it('publishes custom templates after the built-in ones and finds them by id', () => {
    const custom: TemplateRecord = { ...buildCustomTemplate(input([{ key: 'a', label: 'A', type: 'text' }]), 'en-US'), id: 'custom-1' };
    setCustomTemplates([custom]);
    expect(getTemplate('custom-1')).toMatchObject({ name: 'Feature flags', source: 'custom' });
    expect(allTemplates('en-US').at(-1)?.id).toBe('custom-1');
    expect(searchTemplates('rollout', 'all', 'en-US').map((template) => template.id)).toEqual(['custom-1']);
    expect(startFromTemplate(getTemplate('database', 'en-US')!)).toEqual({
      templateId: 'database',
      categoryId: 'infrastructure',
      type: 'database',
      defaultValues: { templateId: 'database', categoryId: 'infrastructure', dbType: 'mysql', port: 3306 },
    });
  });
});
