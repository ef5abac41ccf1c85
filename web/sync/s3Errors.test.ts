import { describe, expect, it } from 'vitest';
import { S3DiagnosticError, s3ErrorText, suspectFieldLabels } from './s3Errors';

describe('S3DiagnosticError', () => {
  it('carries the diagnosis of a failed result, with defaults for what is missing', () => {
    const full = new S3DiagnosticError(
      {
        message: '连接测试失败：密钥校验没有通过。',
        detail: 'd',
        hint: 'h',
        suspectFields: ['accessKeyId', 'secretAccessKey'],
        errorCode: 'SignatureDoesNotMatch',
      },
      'S3 connection test failed',
    );
    expect(full).toBeInstanceOf(Error);
    expect(full).toMatchObject({
      name: 'S3DiagnosticError',
      message: '连接测试失败：密钥校验没有通过。',
      detail: 'd',
      hint: 'h',
      errorCode: 'SignatureDoesNotMatch',
      suspectFields: ['accessKeyId', 'secretAccessKey'],
    });
    const bare = new S3DiagnosticError({ message: '' }, 'S3 bucket discovery failed');
    expect(bare).toMatchObject({ message: 'S3 bucket discovery failed', suspectFields: [] });
    expect(bare.hint).toBeUndefined();
  });
});

describe('error text', () => {
  it.each([
    [['endpoint', 'region', 'accessKeyId', 'secretAccessKey', 'bucket'], 'Endpoint、Region、Access Key ID、Secret Access Key、Bucket Name'],
    [['bucket', 'sessionToken'], 'Bucket Name、sessionToken'],
    [[], ''],
  ])('labels %j as %j', (fields, text) => {
    expect(suspectFieldLabels(fields)).toBe(text);
  });

  it.each([
    [
      'message, hint, detail and the fields, in that order',
      new S3DiagnosticError({ message: 'M', detail: 'D', hint: 'H', suspectFields: ['bucket'] }, 'x'),
      'M\nH\nD\n重点检查：Bucket Name',
    ],
    ['only the lines that have text', new S3DiagnosticError({ message: 'M', detail: 'D' }, 'x'), 'M\nD'],
    ['a plain error by its message', new Error('Missing required S3 configuration'), 'Missing required S3 configuration'],
    ['the fallback for an error without a message', new Error(''), '恢复失败'],
    ['the fallback for something that is no error', { code: 1 }, '恢复失败'],
  ])('%s', (_, error, text) => {
    expect(s3ErrorText(error, '恢复失败')).toBe(text);
  });
});
