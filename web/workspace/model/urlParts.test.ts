import { describe, expect, it } from 'vitest';
import { parseUrlParts } from './urlParts';

describe('address parts', () => {
  it.each([
    ['otpauth://totp/ACME:alice@example.com?secret=JBSW&digits=8', 'otpauth:', 'totp', '', '/ACME:alice@example.com', '?secret=JBSW&digits=8'],
    ['ssh://deploy@Bastion.example.com:2222/home', 'ssh:', 'Bastion.example.com', '2222', '/home', ''],
    ['redis://:p@ss@cache.local:6380/2', 'redis:', 'cache.local', '6380', '/2', ''],
    ['mongodb://[::1]:27017', 'mongodb:', '[::1]', '27017', '', ''],
    ['MYSQL://db', 'mysql:', 'db', '', '', ''],
    ['  https://User:pw@Example.COM:8443/a?b=1#c ', 'https:', 'example.com', '8443', '/a', '?b=1'],
  ])('%s', (text, protocol, hostname, port, pathname, search) => {
    expect(parseUrlParts(text)).toEqual({ protocol, hostname, port, pathname, search });
  });

  it.each(['db.example.com:3306', 'mysql://db:99999/x', 'mysql://db:x/y', 'ssh://a b@host', 'https://exa mple.com', ''])('%s is no address', (text) => {
    expect(parseUrlParts(text)).toBeNull();
  });
});
