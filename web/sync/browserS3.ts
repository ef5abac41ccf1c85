// The page's own signed requests to storage, for browser mode only: in the
// desktop app every request goes through the host.
import { AwsClient } from 'aws4fetch';
import { browserS3Target, isValidBucketName } from './s3Endpoints';
import type { S3Profile } from './s3Profile';

/** The bucket's URL: virtual-hosted on OSS hosts, path style everywhere else. A name outside the S3 rules is refused. */
export function bucketUrl(profile: S3Profile): string {
  const target = browserS3Target(profile);
  const bucket = profile.bucket.trim();
  if (!isValidBucketName(bucket)) throw new Error('Invalid bucket name');
  if (target.forcePathStyle) return `${target.endpoint}/${encodeURIComponent(bucket)}`;
  const separator = target.endpoint.indexOf('://') + 3;
  return `${target.endpoint.slice(0, separator)}${bucket}.${target.endpoint.slice(separator)}`;
}

/** HeadBucket signed in the page; fails with the HTTP status, never with anything of the profile. */
export async function headBucketFromBrowser(profile: S3Profile): Promise<void> {
  const target = browserS3Target(profile);
  const client = new AwsClient({
    accessKeyId: target.accessKeyId,
    secretAccessKey: target.secretAccessKey,
    service: 's3',
    region: target.region,
  });
  const response = await client.fetch(bucketUrl(profile), { method: 'HEAD' });
  if (!response.ok) throw new Error(`HeadBucket failed with HTTP status ${response.status}`);
}
