// The S3 profile form shared by the storage settings and the restore screen:
// a draft of the profile that follows provider, region, endpoint and
// discovered buckets by the rules in providerConfigRules.
import { computed, reactive, ref, watch } from 'vue';
import { useI18n } from 'vue-i18n';
import type { S3BucketEntry } from '../runtime/hostTypes';
import { notify } from '../shell/notifications';
import { useTelemetryStore } from '../telemetry/telemetryStore';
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
  type RequiredProfileField,
} from './providerConfigRules';
import { isValidBucketName } from './s3Endpoints';
import { s3ErrorText } from './s3Errors';
import type { S3Profile } from './s3Profile';
import { S3_PROVIDER_IDS, S3_PROVIDER_PRESETS, type S3ProviderId } from './s3Providers';
import { useSettingsStore } from './settingsStore';

export interface ProviderConfigControllerOptions {
  /** The restore screen starts over on a provider change; the settings panel keeps what was typed. */
  resetOnProviderChange?: boolean;
}

export interface SelectOption {
  value: string;
  label: string;
}

const FIELD_LABEL_KEYS: Readonly<Record<RequiredProfileField, string>> = {
  accessKeyId: 'settings.s3.accessKey',
  secretAccessKey: 'settings.s3.secretKey',
  endpoint: 'settings.s3.endpoint',
  region: 'settings.s3.region',
  bucket: 'settings.s3.bucket',
};

export function useProviderConfigController(options: ProviderConfigControllerOptions = {}) {
  const resetOnProviderChange = options.resetOnProviderChange ?? true;
  const { t } = useI18n();
  const settings = useSettingsStore();

  const snapshot = settings.getS3ConfigSnapshot();
  const state = reactive(initialFormState(snapshot, storedProvider(snapshot)));
  const draft = state.draft;
  const discoveredBuckets = ref<S3BucketEntry[]>([]);
  const discoveryMessage = ref('');
  const discovering = ref(false);

  function clearDiscovery(): void {
    discoveredBuckets.value = [];
    discoveryMessage.value = '';
  }

  watch(
    () => draft.endpoint,
    (_endpoint, previous) => followEndpoint(state, previous),
  );
  watch(
    () => state.provider,
    () => switchProvider(state, resetOnProviderChange),
  );
  watch(
    () => draft.region,
    () => suggestEndpoint(state, false),
  );
  watch(
    () => draft.bucket,
    (name) => {
      const bucket = discoveredBuckets.value.find((entry) => entry.name === name);
      if (bucket) applyDiscoveredBucket(state, bucket);
    },
  );
  watch([() => state.provider, () => draft.accessKeyId, () => draft.secretAccessKey], clearDiscovery);

  const provider = computed({
    get: () => state.provider,
    set: (id: S3ProviderId) => (state.provider = id),
  });
  const selectedPreset = computed(() => S3_PROVIDER_PRESETS[state.provider]);
  const regionOptions = computed<SelectOption[]>(() =>
    selectedPreset.value.regions.map((region) => ({ value: region, label: region })),
  );
  const providerOptions = computed<SelectOption[]>(() =>
    S3_PROVIDER_IDS.map((id) => ({ value: id, label: t(`restoreVault.providers.${id}`) })),
  );
  const bucketOptions = computed<SelectOption[]>(() =>
    discoveredBuckets.value.map((bucket) => ({ value: bucket.name, label: bucketOptionLabel(bucket) })),
  );
  const endpointPlaceholderText = computed(() => endpointPlaceholder(state.provider, draft.region));
  const canDiscoverBuckets = computed(() => canDiscover(state.provider, draft));

  function buildErrorText(error: unknown): string {
    return s3ErrorText(error, t('restoreVault.restoreFailed'));
  }

  /** A bucket name typed that S3 would not accept; the host refuses it too. */
  const bucketInvalid = computed(() => draft.bucket.trim() !== '' && !isValidBucketName(draft.bucket.trim()));

  /** Tells the user the first blank field and, where the bucket is needed, a name S3 does not allow; false when there is one. */
  function validateConfig({ requireBucket = false }: { requireBucket?: boolean } = {}): boolean {
    const missing = firstMissingField(draft, requireBucket);
    if (missing) {
      notify.error(t('settings.s3.fieldRequired', { field: t(FIELD_LABEL_KEYS[missing]) }));
      return false;
    }
    if (requireBucket && bucketInvalid.value) {
      notify.error(t('settings.s3.bucketInvalid'));
      return false;
    }
    return true;
  }

  function buildS3Config(): S3Profile {
    return { ...settings.getS3ConfigSnapshot(), ...draft, provider: state.provider, enabled: true, syncEnabled: true };
  }

  async function discoverBuckets(): Promise<void> {
    if (!validateConfig({ requireBucket: false })) return;
    discovering.value = true;
    try {
      const found = await settings.discoverS3Buckets(state.provider, buildS3Config());
      discoveredBuckets.value = found.map(({ name, region, endpoint }) => ({ name, region, endpoint }));
      const first = discoveredBuckets.value[0];
      if (first) applyDiscoveredBucket(state, first);
      discoveryMessage.value = first
        ? t('restoreVault.bucketsDiscovered', { count: found.length })
        : t('restoreVault.noBucketsDiscovered');
    } catch (error) {
      useTelemetryStore().capture('storage_bucket_discovery_failed', 'diagnostic', { provider: state.provider, result: 'failed' });
      notify.error(buildErrorText(error));
    } finally {
      discovering.value = false;
    }
  }

  async function commitDraft(): Promise<void> {
    await settings.setS3Config(buildS3Config());
  }

  function reloadDraft(): void {
    Object.assign(draft, settings.getS3ConfigSnapshot());
    clearDiscovery();
    state.lastSuggestedEndpoint = '';
    state.lastAutoRegion = '';
  }

  return {
    state,
    provider,
    draft,
    discoveredBuckets,
    discoveryMessage,
    discovering,
    selectedPreset,
    regionOptions,
    providerOptions,
    bucketOptions,
    endpointPlaceholder: endpointPlaceholderText,
    canDiscoverBuckets,
    bucketInvalid,
    discoverBuckets,
    validateConfig,
    buildS3Config,
    buildErrorText,
    commitDraft,
    reloadDraft,
  };
}

export type ProviderConfigController = ReturnType<typeof useProviderConfigController>;
