// Runs s3rver on 127.0.0.1 with a free port and prints {"port":…} once it
// listens. Usage: node --openssl-legacy-provider s3rverMain.mjs <dir> <bucket>…
// (s3rver's continuation tokens use DES, which OpenSSL 3 keeps in its legacy
// provider.) The test key pair comes from ZAREL_S3RVER_KEY_ID/_SECRET.
// Objects are kept by a store that is atomic per key, as S3 is (atomicStore.mjs).
// With ZAREL_S3RVER_CONDITIONAL=1 it honours the conditions of a PUT
// (If-Match, If-None-Match) as S3 does; without, it ignores them, as s3rver
// and some services do.
import S3rver from '@20minutes/s3rver';
import account from '@20minutes/s3rver/lib/models/account.js';
import { AtomicFilesystemStore, putConditions } from './atomicStore.mjs';

const [directory, ...buckets] = process.argv.slice(2);
account.DUMMY_ACCOUNT.createKeyPair(process.env.ZAREL_S3RVER_KEY_ID, process.env.ZAREL_S3RVER_SECRET);
const server = new S3rver({
  address: '127.0.0.1',
  port: 0,
  silent: true,
  directory,
  configureBuckets: buckets.map((name) => ({ name })),
});
server.store = server.context.store = new AtomicFilesystemStore(directory);
if (process.env.ZAREL_S3RVER_CONDITIONAL === '1') {
  // First in the chain: the conditions travel with the request down to the store.
  server.middleware.unshift((ctx, next) =>
    ctx.method === 'PUT'
      ? putConditions.run({ ifMatch: ctx.get('if-match'), ifNoneMatch: ctx.get('if-none-match') }, next)
      : next(),
  );
}
const { port } = await server.run();
process.stdout.write(`${JSON.stringify({ port })}\n`);
process.stdin.resume();
process.stdin.once('end', () => server.close().then(() => process.exit(0)));
