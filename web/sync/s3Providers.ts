// The storage providers offered in the profile form, in the order shown.
// Labels and hints live in the message catalogue under restoreVault.providers
// and restoreVault.providerHints, keyed by id.

export const S3_PROVIDER_IDS = ['aliyun', 'aws', 'tencent', 'qiniu', 'volcengine', 'cloudflare', 'custom'] as const;
export type S3ProviderId = (typeof S3_PROVIDER_IDS)[number];

export const DEFAULT_PROVIDER: S3ProviderId = 'aliyun';

export function isS3ProviderId(value: unknown): value is S3ProviderId {
  return (S3_PROVIDER_IDS as readonly unknown[]).includes(value);
}

export interface S3ProviderPreset {
  id: S3ProviderId;
  defaultRegion: string;
  regions: readonly string[];
  docsUrl: string;
}

export const S3_PROVIDER_PRESETS: Readonly<Record<S3ProviderId, S3ProviderPreset>> = {
  aliyun: {
    id: 'aliyun',
    defaultRegion: 'cn-beijing',
    regions: [
      'cn-beijing',
      'cn-hangzhou',
      'cn-shanghai',
      'cn-shenzhen',
      'cn-guangzhou',
      'cn-chengdu',
      'cn-hongkong',
      'ap-southeast-1',
      'us-west-1',
    ],
    docsUrl: 'https://help.aliyun.com/zh/oss/',
  },
  aws: {
    id: 'aws',
    defaultRegion: 'us-east-1',
    regions: [
      'us-east-1',
      'us-west-2',
      'us-west-1',
      'eu-west-1',
      'eu-central-1',
      'ap-northeast-1',
      'ap-southeast-1',
      'ap-southeast-2',
    ],
    docsUrl: 'https://docs.aws.amazon.com/AmazonS3/latest/userguide/Welcome.html',
  },
  tencent: {
    id: 'tencent',
    defaultRegion: 'ap-guangzhou',
    regions: ['ap-guangzhou', 'ap-shanghai', 'ap-beijing', 'ap-chengdu', 'ap-hongkong', 'ap-singapore', 'na-siliconvalley'],
    docsUrl: 'https://cloud.tencent.com/document/product/436',
  },
  qiniu: {
    id: 'qiniu',
    defaultRegion: 'cn-east-1',
    regions: ['cn-east-1', 'cn-east-2', 'cn-north-1', 'cn-south-1', 'us-north-1', 'ap-southeast-1'],
    docsUrl: 'https://developer.qiniu.com/kodo',
  },
  volcengine: {
    id: 'volcengine',
    defaultRegion: 'cn-beijing',
    regions: ['cn-beijing', 'cn-shanghai', 'cn-guangzhou', 'ap-southeast-1'],
    docsUrl: 'https://www.volcengine.com/docs/6349',
  },
  cloudflare: {
    id: 'cloudflare',
    defaultRegion: 'auto',
    regions: [],
    docsUrl: 'https://developers.cloudflare.com/r2/api/s3/api/',
  },
  custom: {
    id: 'custom',
    defaultRegion: 'auto',
    regions: [],
    docsUrl: 'https://docs.aws.amazon.com/AmazonS3/latest/API/Welcome.html',
  },
};

/** R2 and self-hosted storage have no endpoint to suggest, so the main form asks for it. */
export function endpointInMainForm(provider: S3ProviderId): boolean {
  return provider === 'cloudflare' || provider === 'custom';
}

/** Only self-hosted storage needs its region up front; R2's is always "auto". */
export function regionInMainForm(provider: S3ProviderId): boolean {
  return provider === 'custom';
}
