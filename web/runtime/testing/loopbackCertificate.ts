// A certificate for 127.0.0.1 made by openssl for a test's loopback HTTPS
// server. The host trusts it when SSL_CERT_FILE names the certificate file.
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';

export interface LoopbackCertificate {
  certificateFile: string;
  key: Buffer;
  cert: Buffer;
}

export function makeLoopbackCertificate(folder: string, name = 'loopback'): LoopbackCertificate {
  const keyFile = join(folder, `${name}.key`);
  const certificateFile = join(folder, `${name}.pem`);
  execFileSync(
    'openssl',
    ['req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes', '-days', '1', '-subj', '/CN=127.0.0.1',
      '-addext', 'subjectAltName=IP:127.0.0.1', '-keyout', keyFile, '-out', certificateFile],
    { stdio: 'ignore' },
  );
  return { certificateFile, key: readFileSync(keyFile), cert: readFileSync(certificateFile) };
}
