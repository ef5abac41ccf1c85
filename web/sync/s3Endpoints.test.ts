import { describe, expect, it } from 'vitest';
import { browserS3Target, clientRegion, endpointProviderOf, endpointRegionOf, isValidBucketName, suggestedEndpoint } from './s3Endpoints';
import { defaultS3Profile } from './s3Profile';
import { S3_PROVIDER_IDS } from './s3Providers';

describe('suggested endpoints (the same table as the host)', () => {
  it.each([
    ['aws', 'us-east-1', 'https://s3.amazonaws.com'],
    ['aws', 'eu-west-1', 'https://s3.eu-west-1.amazonaws.com'],
    ['aws', '  us-west-2  ', 'https://s3.us-west-2.amazonaws.com'],
    ['aliyun', 'cn-hangzhou', 'https://oss-cn-hangzhou.aliyuncs.com'],
    ['tencent', 'ap-guangzhou', 'https://cos.ap-guangzhou.myqcloud.com'],
    ['qiniu', 'cn-east-1', 'https://s3-cn-east-1.qiniucs.com'],
    ['volcengine', 'cn-beijing', 'https://tos-s3-cn-beijing.volces.com'],
    ['cloudflare', 'eu', null],
    ['custom', 'us-east-1', null],
    ['minio', 'us-east-1', null],
    ['aws', '', null],
    ['aws', '   ', null],
    ['aliyun', 'auto', null],
    ['aliyun', ' auto ', null],
  ])('%s in %j gives %s', (provider, region, expected) => {
    expect(suggestedEndpoint(provider, region)).toBe(expected);
  });
});

describe('region named by an endpoint', () => {
  it.each([
    ['https://oss-cn-shanghai.aliyuncs.com', 'cn-shanghai'],
    ['my-bucket.oss-cn-shenzhen.aliyuncs.com/', 'cn-shenzhen'],
    ['https://s3.ap-southeast-2.amazonaws.com', 'ap-southeast-2'],
    ['https://s3.amazonaws.com', 'us-east-1'],
    ['https://bucket.s3.eu-central-1.amazonaws.com', 'eu-central-1'],
    ['cos.ap-chengdu.myqcloud.com', 'ap-chengdu'],
    ['https://s3-cn-south-1.qiniucs.com', 'cn-south-1'],
    ['https://tos-s3-cn-guangzhou.volces.com', 'cn-guangzhou'],
    ['https://0123abcd.r2.cloudflarestorage.com', 'auto'],
    ['https://OSS-CN-BEIJING.ALIYUNCS.COM', 'cn-beijing'],
    ['http://127.0.0.1:9000', null],
    ['https://minio.example.com/oss-cn-hangzhou.aliyuncs.com', null],
    ['https://oss-cn-hangzhou.aliyuncs.com.evil.example', null],
    ['', null],
  ])('%j gives %j', (endpoint, region) => {
    expect(endpointRegionOf(endpoint)).toBe(region);
  });

  it('reads back every suggestion as the region and the provider it was made for', () => {
    for (const provider of S3_PROVIDER_IDS) {
      for (const region of ['us-east-1', 'cn-beijing', 'ap-southeast-1']) {
        const endpoint = suggestedEndpoint(provider, region);
        if (!endpoint) continue;
        expect(endpointRegionOf(endpoint)).toBe(region);
        expect(endpointProviderOf(endpoint)).toBe(provider);
      }
    }
  });

  it.each([
    ['https://0123abcd.r2.cloudflarestorage.com', 'cloudflare'],
    ['http://127.0.0.1:9000', 'custom'],
    ['https://oss-cn-hangzhou.aliyuncs.com.evil.example', 'custom'],
    ['  ', null],
  ])('%j belongs to %j', (endpoint, provider) => {
    expect(endpointProviderOf(endpoint)).toBe(provider);
  });
});

describe('client region', () => {
  it.each([
    ['  oss-cn-shanghai  ', 'cn-shanghai'],
    ['', 'auto'],
    ['   ', 'auto'],
    [' auto ', 'auto'],
    ['AUTO', 'AUTO'],
    ['us-west-2', 'us-west-2'],
  ])('%j gives %j', (region, expected) => {
    expect(clientRegion(region)).toBe(expected);
  });
});

describe('browser addressing', () => {
  const profile = (endpoint: string, bucket: string, region = '') => ({
    ...defaultS3Profile(),
    endpoint,
    bucket,
    region,
    accessKeyId: ' AKID \n',
    secretAccessKey: '\tsecret ',
  });

  it.each([
    [profile('photos.oss-cn-hangzhou.aliyuncs.com/', 'photos'), 'https://oss-cn-hangzhou.aliyuncs.com', false],
    [profile('https://oss-cn-hangzhou.aliyuncs.com', 'photos'), 'https://oss-cn-hangzhou.aliyuncs.com', false],
    // The bucket label only goes from OSS hosts; elsewhere it is the user's host.
    [profile('https://photos.minio.example.com', 'photos'), 'https://photos.minio.example.com', true],
    [profile('http://10.0.0.5:9000/base/', 'photos'), 'http://10.0.0.5:9000/base', true],
    [profile('  s3.example.com//', 'photos'), 'https://s3.example.com', true],
  ])('%j', (input, endpoint, forcePathStyle) => {
    expect(browserS3Target(input)).toMatchObject({ endpoint, forcePathStyle });
  });

  it('trims the credentials and normalises the region', () => {
    expect(browserS3Target(profile('https://x.example', 'b', ' oss-cn-beijing '))).toEqual({
      endpoint: 'https://x.example',
      region: 'cn-beijing',
      forcePathStyle: true,
      accessKeyId: 'AKID',
      secretAccessKey: 'secret',
    });
  });
});

describe('bucket names', () => {
  it.each([
    ['abc', true],
    ['my.bucket-1', true],
    ['examplebucket-1250000000', true],
    ['a'.repeat(63), true],
    ['192.168.0.1x', true],
    ['ab', false],
    ['a'.repeat(64), false],
    ['My-Bucket', false],
    ['bucket_name', false],
    ['-bucket', false],
    ['bucket.', false],
    ['a..b', false],
    ['192.168.0.1', false],
    ['x@127.0.0.1:9000#', false],
    ['a b', false],
  ])('%j follows the S3 rules: %s', (name, valid) => {
    expect(isValidBucketName(name)).toBe(valid);
  });
});
