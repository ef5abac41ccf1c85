// How the profile form keeps endpoint and region in step with the provider,
// each other and discovered buckets. Plain functions over the form's state,
// so that the composable around them only wires watchers and messages.
import type { S3BucketEntry } from '../runtime/hostTypes';
import { EXAMPLE_ENDPOINT, R2_ENDPOINT_FORM, endpointProviderOf, endpointRegionOf, suggestedEndpoint } from './s3Endpoints';
import type { S3Profile } from './s3Profile';
import { DEFAULT_PROVIDER, S3_PROVIDER_PRESETS, isS3ProviderId, type S3ProviderId } from './s3Providers';

export interface ProviderFormState {
  provider: S3ProviderId;
  draft: S3Profile;
  /** The endpoint last put in by a suggestion or a discovered bucket: replaceable until edited. */
  lastSuggestedEndpoint: string;
  /** The region last set from an endpoint or a discovered bucket. */
  lastAutoRegion: string;
}

function isBlank(value: string): boolean {
  return value.trim() === '';
}

/** The draft's region, or the preset's default while the draft has none. */
function effectiveRegion(provider: S3ProviderId, region: string): string {
  return isBlank(region) ? S3_PROVIDER_PRESETS[provider].defaultRegion : region;
}

/**
 * The provider a stored profile was made with: the one chosen, or for
 * profiles stored before the choice was kept, the one its endpoint belongs to.
 */
export function storedProvider(profile: S3Profile): S3ProviderId {
  if (isS3ProviderId(profile.provider)) return profile.provider;
  const fromEndpoint = endpointProviderOf(profile.endpoint);
  return isS3ProviderId(fromEndpoint) ? fromEndpoint : DEFAULT_PROVIDER;
}

export function initialFormState(snapshot: S3Profile, provider: S3ProviderId): ProviderFormState {
  const state: ProviderFormState = { provider, draft: { ...snapshot }, lastSuggestedEndpoint: '', lastAutoRegion: '' };
  const { defaultRegion } = S3_PROVIDER_PRESETS[provider];
  if (isBlank(state.draft.region) && defaultRegion) state.draft.region = defaultRegion;
  suggestEndpoint(state, false);
  return state;
}

/** Puts the provider's endpoint in, unless the user typed one of their own (or `forced`). */
export function suggestEndpoint(state: ProviderFormState, forced: boolean): void {
  const suggestion = suggestedEndpoint(state.provider, effectiveRegion(state.provider, state.draft.region));
  if (!suggestion) return;
  const endpoint = state.draft.endpoint;
  if (forced || isBlank(endpoint) || endpoint === state.lastSuggestedEndpoint) state.draft.endpoint = suggestion;
  state.lastSuggestedEndpoint = suggestion;
}

/** After an endpoint edit: a region the endpoint names replaces one the user did not choose. */
export function followEndpoint(state: ProviderFormState, previousEndpoint: string): void {
  const derived = endpointRegionOf(state.draft.endpoint);
  if (!derived) return;
  const region = state.draft.region;
  if (isBlank(region) || region === state.lastAutoRegion || region === endpointRegionOf(previousEndpoint)) {
    state.draft.region = derived;
    state.lastAutoRegion = derived;
  }
}

/** After a provider change; with `reset` the credentials and addressing start over. */
export function switchProvider(state: ProviderFormState, reset: boolean): void {
  const { draft } = state;
  if (reset) {
    draft.accessKeyId = '';
    draft.secretAccessKey = '';
    draft.endpoint = '';
    draft.region = '';
    draft.bucket = '';
    state.lastSuggestedEndpoint = '';
    state.lastAutoRegion = '';
  }
  const { defaultRegion } = S3_PROVIDER_PRESETS[state.provider];
  if (defaultRegion !== 'auto') draft.region = defaultRegion;
  else if (state.provider === 'cloudflare') draft.region = 'auto';
  if (suggestedEndpoint(state.provider, effectiveRegion(state.provider, draft.region))) {
    suggestEndpoint(state, true);
  } else if (!reset && draft.endpoint === state.lastSuggestedEndpoint) {
    draft.endpoint = '';
  }
}

export function applyDiscoveredBucket(state: ProviderFormState, bucket: S3BucketEntry): void {
  state.draft.bucket = bucket.name;
  if (bucket.region) {
    state.draft.region = bucket.region;
    state.lastAutoRegion = bucket.region;
  }
  if (bucket.endpoint) {
    state.draft.endpoint = bucket.endpoint;
    state.lastSuggestedEndpoint = bucket.endpoint;
  }
}

export type RequiredProfileField = 'accessKeyId' | 'secretAccessKey' | 'endpoint' | 'region' | 'bucket';

/** The first blank field in the order the form reports them; null when none is. */
export function firstMissingField(draft: S3Profile, requireBucket: boolean): RequiredProfileField | null {
  const fields: RequiredProfileField[] = ['accessKeyId', 'secretAccessKey', 'endpoint', 'region'];
  if (requireBucket) fields.push('bucket');
  return fields.find((field) => isBlank(draft[field])) ?? null;
}

/** R2 and self-hosted storage have no discovery entry of their own: they need the endpoint first. */
export function canDiscover(provider: S3ProviderId, draft: S3Profile): boolean {
  if (isBlank(draft.accessKeyId) || isBlank(draft.secretAccessKey)) return false;
  return !(provider === 'custom' || provider === 'cloudflare') || !isBlank(draft.endpoint);
}

export function endpointPlaceholder(provider: S3ProviderId, region: string): string {
  if (provider === 'cloudflare') return R2_ENDPOINT_FORM;
  return suggestedEndpoint(provider, effectiveRegion(provider, region)) ?? EXAMPLE_ENDPOINT;
}

export function bucketOptionLabel(bucket: S3BucketEntry): string {
  return bucket.region ? `${bucket.name} · ${bucket.region}` : bucket.name;
}
