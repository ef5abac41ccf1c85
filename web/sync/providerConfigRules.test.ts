import { describe, expect, it } from 'vitest';
import {
  applyDiscoveredBucket,
  bucketOptionLabel,
  canDiscover,
  endpointPlaceholder,
  firstMissingField,
  followEndpoint,
  initialFormState,
  storedProvider,
  suggestEndpoint,
  switchProvider,
  type ProviderFormState,
} from './providerConfigRules';
import { defaultS3Profile, type S3Profile } from './s3Profile';
import type { S3ProviderId } from './s3Providers';

const BEIJING = 'https://oss-cn-beijing.aliyuncs.com';
const HANGZHOU = 'https://oss-cn-hangzhou.aliyuncs.com';

function form(
  provider: S3ProviderId,
  draft: Partial<S3Profile>,
  remembered: Partial<Pick<ProviderFormState, 'lastSuggestedEndpoint' | 'lastAutoRegion'>> = {},
): ProviderFormState {
  return {
    provider,
    draft: { ...defaultS3Profile(), ...draft },
    lastSuggestedEndpoint: remembered.lastSuggestedEndpoint ?? '',
    lastAutoRegion: remembered.lastAutoRegion ?? '',
  };
}

describe('start of the form', () => {
  it.each([
    ['an empty profile gets the default region and its endpoint', {}, 'cn-beijing', BEIJING],
    ['a stored region keeps its endpoint suggestion', { region: 'cn-hangzhou' }, 'cn-hangzhou', HANGZHOU],
    ['a stored endpoint is not replaced', { endpoint: 'https://s3.example.com' }, 'cn-beijing', 'https://s3.example.com'],
    ['a blank region counts as none', { region: '  ' }, 'cn-beijing', BEIJING],
  ])('%s', (_, stored, region, endpoint) => {
    const state = initialFormState({ ...defaultS3Profile(), ...stored }, 'aliyun');
    expect(state.draft).toMatchObject({ region, endpoint });
    expect(state.lastSuggestedEndpoint).toBe(region === 'cn-beijing' ? BEIJING : HANGZHOU);
  });
});

describe('provider of a stored profile', () => {
  it.each([
    ['the one chosen, whatever the endpoint', { provider: 'custom', endpoint: 'https://s3.amazonaws.com' }, 'custom'],
    ['before choices were kept: the endpoint\'s provider', { endpoint: 'https://cos.ap-beijing.myqcloud.com' }, 'tencent'],
    ['before choices were kept: any other endpoint is self-hosted', { endpoint: 'http://127.0.0.1:9000' }, 'custom'],
    ['nothing stored', {}, 'aliyun'],
  ] as const)('%s', (_, stored, provider) => {
    expect(storedProvider({ ...defaultS3Profile(), ...stored })).toBe(provider);
  });
});

describe('endpoint suggestion on a region change', () => {
  it.each([
    ['blank endpoint is filled', '', '', HANGZHOU],
    ['the last suggestion is replaced', BEIJING, BEIJING, HANGZHOU],
    ['a hand-typed endpoint survives', 'https://my.example.com', BEIJING, 'https://my.example.com'],
    ['an edited suggestion survives', `${BEIJING}/`, BEIJING, `${BEIJING}/`],
  ])('%s', (_, endpoint, lastSuggestedEndpoint, expected) => {
    const state = form('aliyun', { endpoint, region: 'cn-hangzhou' }, { lastSuggestedEndpoint });
    suggestEndpoint(state, false);
    expect(state.draft.endpoint).toBe(expected);
    expect(state.lastSuggestedEndpoint).toBe(HANGZHOU);
  });

  it('replaces even a typed endpoint when forced, and uses the default region while none is set', () => {
    const state = form('aws', { endpoint: 'https://my.example.com', region: '' });
    suggestEndpoint(state, true);
    expect(state.draft.endpoint).toBe('https://s3.amazonaws.com');
  });

  it('does nothing where the provider has no suggestion', () => {
    const state = form('custom', { endpoint: '', region: 'us-east-1' }, { lastSuggestedEndpoint: BEIJING });
    suggestEndpoint(state, true);
    expect(state).toEqual(form('custom', { endpoint: '', region: 'us-east-1' }, { lastSuggestedEndpoint: BEIJING }));
  });
});

describe('region following a typed endpoint', () => {
  it.each([
    ['blank region takes the endpoint region', '', '', BEIJING, 'cn-shanghai', true],
    ['a region set automatically before follows', 'cn-hangzhou', 'cn-hangzhou', 'https://x.example', 'cn-shanghai', true],
    ['the previous endpoint region follows', 'cn-beijing', '', BEIJING, 'cn-shanghai', true],
    ['a region the user chose stays', 'us-west-1', '', BEIJING, 'us-west-1', false],
  ])('%s', (_, region, lastAutoRegion, previous, expected, remembered) => {
    const state = form('aliyun', { endpoint: 'https://oss-cn-shanghai.aliyuncs.com', region }, { lastAutoRegion });
    followEndpoint(state, previous);
    expect(state.draft.region).toBe(expected);
    expect(state.lastAutoRegion).toBe(remembered ? 'cn-shanghai' : lastAutoRegion);
  });

  it('sets "auto" for an R2 account endpoint and leaves the region alone for endpoints that name none', () => {
    const r2 = form('cloudflare', { endpoint: 'https://abc123.r2.cloudflarestorage.com', region: '' });
    followEndpoint(r2, '');
    expect(r2.draft.region).toBe('auto');
    const minio = form('custom', { endpoint: 'http://127.0.0.1:9000', region: '' });
    followEndpoint(minio, BEIJING);
    expect(minio.draft.region).toBe('');
  });
});

describe('provider change', () => {
  const typed = {
    accessKeyId: 'AK',
    secretAccessKey: 'SK',
    endpoint: BEIJING,
    region: 'cn-beijing',
    bucket: 'notes',
    uploadPath: 'img',
  };

  it.each<[S3ProviderId, Partial<S3Profile>]>([
    ['aws', { region: 'us-east-1', endpoint: 'https://s3.amazonaws.com' }],
    ['tencent', { region: 'ap-guangzhou', endpoint: 'https://cos.ap-guangzhou.myqcloud.com' }],
    ['cloudflare', { region: 'auto', endpoint: '' }],
    ['custom', { region: '', endpoint: '' }],
  ])('with reset, %s starts over from its preset', (provider, expected) => {
    const state = form(provider, typed, { lastSuggestedEndpoint: BEIJING, lastAutoRegion: 'cn-beijing' });
    switchProvider(state, true);
    expect(state.draft).toEqual({
      ...defaultS3Profile(),
      uploadPath: 'img',
      ...expected,
    });
    expect(state.lastAutoRegion).toBe('');
  });

  it.each<[S3ProviderId, string, string, string]>([
    ['aws', BEIJING, 'us-east-1', 'https://s3.amazonaws.com'],
    ['cloudflare', BEIJING, 'auto', ''],
    ['custom', BEIJING, 'cn-beijing', ''],
    ['custom', 'https://minio.local', 'cn-beijing', 'https://minio.local'],
  ])('without reset, %s keeps what was typed (last suggestion %s)', (provider, lastSuggestedEndpoint, region, endpoint) => {
    const state = form(provider, { ...typed, endpoint: lastSuggestedEndpoint }, { lastSuggestedEndpoint: BEIJING });
    switchProvider(state, false);
    expect(state.draft).toMatchObject({ accessKeyId: 'AK', secretAccessKey: 'SK', bucket: 'notes', region, endpoint });
  });
});

describe('discovered buckets', () => {
  it('apply name, and region and endpoint where known, remembering both as automatic', () => {
    const state = form('aliyun', { bucket: '', region: 'cn-beijing', endpoint: BEIJING });
    applyDiscoveredBucket(state, { name: 'notes', region: 'cn-hangzhou', endpoint: HANGZHOU });
    expect(state).toMatchObject({
      draft: { bucket: 'notes', region: 'cn-hangzhou', endpoint: HANGZHOU },
      lastSuggestedEndpoint: HANGZHOU,
      lastAutoRegion: 'cn-hangzhou',
    });
    applyDiscoveredBucket(state, { name: 'bare' });
    expect(state.draft).toMatchObject({ bucket: 'bare', region: 'cn-hangzhou', endpoint: HANGZHOU });
  });

  it.each([
    [{ name: 'notes', region: 'cn-hangzhou' }, 'notes · cn-hangzhou'],
    [{ name: 'notes', region: '' }, 'notes'],
    [{ name: 'notes' }, 'notes'],
  ])('%j is listed as %j', (bucket, label) => {
    expect(bucketOptionLabel(bucket)).toBe(label);
  });
});

describe('form checks', () => {
  const complete = { accessKeyId: 'AK', secretAccessKey: 'SK', endpoint: BEIJING, region: 'cn-beijing', bucket: 'b' };

  it.each([
    [{}, false, 'accessKeyId'],
    [{ accessKeyId: 'AK' }, false, 'secretAccessKey'],
    [{ accessKeyId: 'AK', secretAccessKey: ' ' }, false, 'secretAccessKey'],
    [{ accessKeyId: 'AK', secretAccessKey: 'SK' }, false, 'endpoint'],
    [{ accessKeyId: 'AK', secretAccessKey: 'SK', endpoint: BEIJING }, false, 'region'],
    [{ ...complete, bucket: '' }, false, null],
    [{ ...complete, bucket: '  ' }, true, 'bucket'],
    [complete, true, null],
  ])('%j with bucket required %s: first missing %s', (draft, requireBucket, missing) => {
    expect(firstMissingField({ ...defaultS3Profile(), ...draft }, requireBucket)).toBe(missing);
  });

  it.each<[S3ProviderId, Partial<S3Profile>, boolean]>([
    ['aliyun', { accessKeyId: 'AK', secretAccessKey: 'SK' }, true],
    ['aws', { accessKeyId: 'AK', secretAccessKey: ' ' }, false],
    ['qiniu', { accessKeyId: '', secretAccessKey: 'SK' }, false],
    ['custom', { accessKeyId: 'AK', secretAccessKey: 'SK' }, false],
    ['custom', { accessKeyId: 'AK', secretAccessKey: 'SK', endpoint: 'http://127.0.0.1:9000' }, true],
    ['cloudflare', { accessKeyId: 'AK', secretAccessKey: 'SK', endpoint: ' ' }, false],
  ])('discovery for %s with %j possible: %s', (provider, draft, possible) => {
    expect(canDiscover(provider, { ...defaultS3Profile(), ...draft })).toBe(possible);
  });

  it.each<[S3ProviderId, string, string]>([
    ['cloudflare', 'auto', 'https://<account-id>.r2.cloudflarestorage.com'],
    ['aliyun', '', BEIJING],
    ['aws', 'eu-west-1', 'https://s3.eu-west-1.amazonaws.com'],
    ['custom', 'us-east-1', 'https://s3.example.com'],
  ])('endpoint placeholder for %s in %j', (provider, region, placeholder) => {
    expect(endpointPlaceholder(provider, region)).toBe(placeholder);
  });
});
