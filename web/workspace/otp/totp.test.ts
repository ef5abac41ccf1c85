import { describe, expect, it } from 'vitest';
import { decodeBase32, findTotpSecret, parseOtpAuthUri, parseTotpSecret, totpAt, type OtpAlgorithm } from './totp';

const ascii = (text: string): Uint8Array<ArrayBuffer> => Uint8Array.from(new TextEncoder().encode(text));

// RFC 6238, Appendix B: the seeds are ASCII digits repeated to the hash's length.
const SEEDS: Record<OtpAlgorithm, Uint8Array<ArrayBuffer>> = {
  'SHA-1': ascii('12345678901234567890'),
  'SHA-256': ascii('12345678901234567890123456789012'),
  'SHA-512': ascii('1234567890123456789012345678901234567890123456789012345678901234'),
};

describe('RFC 6238 test vectors', () => {
  it.each([
    [59, 'SHA-1', '94287082'],
    [59, 'SHA-256', '46119246'],
    [59, 'SHA-512', '90693936'],
    [1111111109, 'SHA-1', '07081804'],
    [1111111109, 'SHA-256', '68084774'],
    [1111111109, 'SHA-512', '25091201'],
    [1111111111, 'SHA-1', '14050471'],
    [1111111111, 'SHA-256', '67062674'],
    [1111111111, 'SHA-512', '99943326'],
    [1234567890, 'SHA-1', '89005924'],
    [1234567890, 'SHA-256', '91819424'],
    [1234567890, 'SHA-512', '93441116'],
    [2000000000, 'SHA-1', '69279037'],
    [2000000000, 'SHA-256', '90698825'],
    [2000000000, 'SHA-512', '38618901'],
    [20000000000, 'SHA-1', '65353130'],
    [20000000000, 'SHA-256', '77737706'],
    [20000000000, 'SHA-512', '47863826'],
  ] as const)('at %i s with %s gives %s', async (seconds, algorithm, code) => {
    const result = await totpAt({ key: SEEDS[algorithm], algorithm, digits: 8, period: 30 }, seconds * 1000);
    expect(result.code).toBe(code);
  });

  it('counts the seconds left in the period, and six digits are the last six of eight', async () => {
    const parameters = { key: SEEDS['SHA-1'], algorithm: 'SHA-1' as const, digits: 6, period: 30 };
    expect(await totpAt(parameters, 59_000)).toEqual({ code: '287082', secondsLeft: 1, period: 30 });
    expect((await totpAt(parameters, 60_000)).secondsLeft).toBe(30);
    expect((await totpAt({ ...parameters, period: 60 }, 59_999)).secondsLeft).toBe(1);
  });
});

describe('secrets', () => {
  it('decodes Base32 in any case, ignoring spaces, hyphens and padding', () => {
    // "12345678901234567890" in Base32.
    const expected = ascii('12345678901234567890');
    expect(decodeBase32('GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ')).toEqual(expected);
    expect(decodeBase32('gezd gnbv-gy3t qojq gezd gnbv gy3t qojq====')).toEqual(expected);
    expect(decodeBase32('not base32!')).toBeNull();
    expect(decodeBase32('')).toBeNull();
  });

  it('reads every parameter of an otpauth URI and refuses the unusable ones', () => {
    const parsed = parseOtpAuthUri(
      'otpauth://totp/ACME%20Co:alice@example.com?secret=GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ&issuer=ACME&algorithm=SHA512&digits=8&period=60',
    );
    expect(parsed).toMatchObject({ algorithm: 'SHA-512', digits: 8, period: 60, issuer: 'ACME', account: 'alice@example.com' });
    expect(parseOtpAuthUri('otpauth://totp/x?secret=GEZDGNBV')).toMatchObject({ algorithm: 'SHA-1', digits: 6, period: 30 });
    for (const uri of [
      'otpauth://hotp/x?secret=GEZDGNBV&counter=1',
      'otpauth://totp/x?secret=GEZDGNBV&digits=9',
      'otpauth://totp/x?secret=GEZDGNBV&digits=5',
      'otpauth://totp/x?secret=GEZDGNBV&algorithm=MD5',
      'otpauth://totp/x?secret=GEZDGNBV&period=0',
      'otpauth://totp/x?secret=0189',
      'otpauth://totp/x',
      'https://example.com/?secret=GEZDGNBV',
    ]) {
      expect(parseOtpAuthUri(uri), uri).toBeNull();
    }
    expect(parseTotpSecret('JBSWY3DPEHPK3PXP')).toMatchObject({ digits: 6, period: 30 });
    expect(parseTotpSecret('SHORT')).toBeNull();
  });

  it('finds a secret in an item: a URI in any text field or metadata, a seed only under a key that names one', () => {
    const uri = 'otpauth://totp/x?secret=JBSWY3DPEHPK3PXP&digits=7';
    expect(findTotpSecret({ fields: { note: `see ${uri}` } })).toBeNull();
    expect(findTotpSecret({ fields: { mfaNote: uri } })?.digits).toBe(7);
    expect(findTotpSecret({ fields: { metadata: { login: uri } } })?.digits).toBe(7);
    expect(findTotpSecret({ fields: { otpSecret: 'JBSW Y3DP EHPK 3PXP' } })?.digits).toBe(6);
    expect(findTotpSecret({ fields: { username: 'JBSWY3DPEHPK3PXP' } })).toBeNull();
    expect(findTotpSecret({ fields: { mfaNote: 'Use the authenticator app on my phone' } })).toBeNull();
    expect(findTotpSecret({ fields: { mfaNote: 'AUTHENTICATOR APP' } })).toBeNull();
  });
});
