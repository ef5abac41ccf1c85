// Provider endpoints and regions. The suggestion table is the host's as well
// (host/src/s3/s3_endpoint.cpp): both sides must give the same endpoint.

export const AWS_DOMAIN = 'amazonaws.com';
export const OSS_DOMAIN = 'aliyuncs.com';
export const COS_DOMAIN = 'myqcloud.com';
export const KODO_DOMAIN = 'qiniucs.com';
export const TOS_DOMAIN = 'volces.com';
export const R2_DOMAIN = 'r2.cloudflarestorage.com';

/** What an R2 account endpoint looks like; shown as the placeholder for "cloudflare". */
export const R2_ENDPOINT_FORM = `https://<account-id>.${R2_DOMAIN}`;
/** Placeholder where no provider suggests an endpoint. */
export const EXAMPLE_ENDPOINT = 'https://s3.example.com';

const AUTO_REGION = 'auto';

/** The provider's HTTPS endpoint for a region; null for "auto", blank, R2, custom and unknown providers. */
export function suggestedEndpoint(provider: string, region: string): string | null {
  const r = region.trim();
  if (!r || r === AUTO_REGION) return null;
  switch (provider) {
    case 'aws':
      return r === 'us-east-1' ? `https://s3.${AWS_DOMAIN}` : `https://s3.${r}.${AWS_DOMAIN}`;
    case 'aliyun':
      return `https://oss-${r}.${OSS_DOMAIN}`;
    case 'tencent':
      return `https://cos.${r}.${COS_DOMAIN}`;
    case 'qiniu':
      return `https://s3-${r}.${KODO_DOMAIN}`;
    case 'volcengine':
      return `https://tos-s3-${r}.${TOS_DOMAIN}`;
    default:
      return null;
  }
}

function escapeDots(domain: string): string {
  return domain.replaceAll('.', '\\.');
}

// The suggestion table read backwards; a bucket label in front is allowed.
const REGION_PATTERNS: readonly (readonly [string, RegExp])[] = [
  ['aws', new RegExp(`(?:^|\\.)s3\\.([a-z0-9-]+)\\.${escapeDots(AWS_DOMAIN)}$`)],
  ['aliyun', new RegExp(`(?:^|\\.)oss-([a-z0-9-]+)\\.${escapeDots(OSS_DOMAIN)}$`)],
  ['tencent', new RegExp(`(?:^|\\.)cos\\.([a-z0-9-]+)\\.${escapeDots(COS_DOMAIN)}$`)],
  ['qiniu', new RegExp(`(?:^|\\.)s3-([a-z0-9-]+)\\.${escapeDots(KODO_DOMAIN)}$`)],
  ['volcengine', new RegExp(`(?:^|\\.)tos-s3-([a-z0-9-]+)\\.${escapeDots(TOS_DOMAIN)}$`)],
];
const AWS_GLOBAL_HOST = new RegExp(`(?:^|\\.)s3\\.${escapeDots(AWS_DOMAIN)}$`);
const R2_HOST = new RegExp(`(?:^|\\.)${escapeDots(R2_DOMAIN)}$`);

/** "https://" when the text has no http(s) scheme; blanks and trailing "/" removed. */
export function normalizeEndpointUrl(typed: string): string {
  const url = typed.trim().replace(/\/+$/, '');
  return /^https?:\/\//.test(url) ? url : `https://${url}`;
}

function splitUrl(url: string): { scheme: string; host: string; path: string } {
  const separator = url.indexOf('://');
  const rest = url.slice(separator + 3);
  const slash = rest.indexOf('/');
  return {
    scheme: url.slice(0, separator),
    host: slash < 0 ? rest : rest.slice(0, slash),
    path: slash < 0 ? '' : rest.slice(slash),
  };
}

function hostName(host: string): string {
  return host.toLowerCase().replace(/:\d+$/, '');
}

/** The provider and region an endpoint names by the provider's pattern; null when it names none. */
function endpointPattern(endpoint: string): { provider: string; region: string } | null {
  if (!endpoint.trim()) return null;
  const host = hostName(splitUrl(normalizeEndpointUrl(endpoint)).host);
  if (R2_HOST.test(host)) return { provider: 'cloudflare', region: AUTO_REGION };
  if (AWS_GLOBAL_HOST.test(host)) return { provider: 'aws', region: 'us-east-1' };
  for (const [provider, pattern] of REGION_PATTERNS) {
    const match = pattern.exec(host);
    if (match) return { provider, region: match[1]! };
  }
  return null;
}

/** The region an endpoint names by its provider's pattern ("auto" for R2); null when it names none. */
export function endpointRegionOf(endpoint: string): string | null {
  return endpointPattern(endpoint)?.region ?? null;
}

/** The provider whose pattern an endpoint follows, "custom" for any other endpoint, null for none. */
export function endpointProviderOf(endpoint: string): string | null {
  if (!endpoint.trim()) return null;
  return endpointPattern(endpoint)?.provider ?? 'custom';
}

export function isOssHost(host: string): boolean {
  const lowered = host.toLowerCase();
  return lowered.endsWith(`.${OSS_DOMAIN}`) && lowered.includes('oss-');
}

/** Trimmed; empty gives "auto"; a leading "oss-" is dropped. Only exactly "auto" is automatic. */
export function clientRegion(region: string): string {
  const value = region.trim();
  if (!value || value === AUTO_REGION) return AUTO_REGION;
  return value.startsWith('oss-') ? value.slice(4) : value;
}

/**
 * S3's rules for bucket names, as the host applies them: 3 to 63 lower-case
 * letters, digits, "." and "-", a letter or digit at each end, no "..", not
 * an IPv4 address. Only such a name stands safely in a host name or a path.
 */
export function isValidBucketName(name: string): boolean {
  return /^[a-z0-9][a-z0-9.-]{1,61}[a-z0-9]$/.test(name) && !name.includes('..') && !/^\d{1,3}(\.\d{1,3}){3}$/.test(name);
}

export interface BrowserS3Target {
  /** scheme://host[/path] without the bucket label an OSS host may carry. */
  endpoint: string;
  region: string;
  forcePathStyle: boolean;
  accessKeyId: string;
  secretAccessKey: string;
}

/** How the page itself addresses storage when there is no host to do it. */
export function browserS3Target(profile: {
  endpoint: string;
  region: string;
  bucket: string;
  accessKeyId: string;
  secretAccessKey: string;
}): BrowserS3Target {
  const { scheme, host, path } = splitUrl(normalizeEndpointUrl(profile.endpoint));
  const bucketLabel = `${profile.bucket.trim()}.`;
  const oss = isOssHost(host);
  const bareHost = oss && bucketLabel.length > 1 && host.startsWith(bucketLabel) ? host.slice(bucketLabel.length) : host;
  return {
    endpoint: `${scheme}://${bareHost}${path}`,
    region: clientRegion(profile.region),
    forcePathStyle: !oss,
    accessKeyId: profile.accessKeyId.trim(),
    secretAccessKey: profile.secretAccessKey.trim(),
  };
}
