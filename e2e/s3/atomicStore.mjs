// s3rver's file store, made to behave like S3 where two clients touch one
// key at once. Out of the box it writes an object over the file that reads
// come from (and answers the PUT before the bytes are on disk), and it keeps
// the ETag in a file of its own, so a GET racing a PUT can return torn bytes,
// or whole bytes under the other object's ETag. S3 never does: a GET gets
// the old object or the new one, whole, with that object's ETag.
//
// Here a PUT writes files of its own (the object, its ETag, its metadata)
// and renames each into place once it is complete; changes of one key run
// one after the other; and a read takes its bytes from one open file and its
// ETag from those same bytes.
//
// s3rver ignores the conditions of a PUT (If-Match, If-None-Match). When the
// request's conditions are handed in through `putConditions` (see
// s3rverMain.mjs), they are checked in the key's turn, as S3 does: a PUT
// whose condition fails changes nothing and answers 412.
import { AsyncLocalStorage } from 'node:async_hooks';
import { createHash, randomUUID } from 'node:crypto';
import { createWriteStream, promises as fs } from 'node:fs';
import { dirname } from 'node:path';
import { Readable, Transform } from 'node:stream';
import { pipeline } from 'node:stream/promises';
import FilesystemStore from '@20minutes/s3rver/lib/stores/filesystem.js';
import S3Error from '@20minutes/s3rver/lib/models/error.js';
import S3Object from '@20minutes/s3rver/lib/models/object.js';

/** The conditions of the PUT being handled: {ifMatch, ifNoneMatch}, or none. */
export const putConditions = new AsyncLocalStorage();

/** Writes `content` (bytes or a stream) to `path`; gives its size and MD5 once it is on disk. */
async function writeWhole(path, content) {
  const md5 = createHash('md5');
  if (Buffer.isBuffer(content)) {
    await fs.writeFile(path, content);
    return [content.length, md5.update(content).digest('hex')];
  }
  let size = 0;
  const count = new Transform({
    transform(chunk, encoding, callback) {
      md5.update(chunk, encoding);
      size += chunk.length;
      callback(null, chunk);
    },
  });
  await pipeline(content, count, createWriteStream(path));
  return [size, md5.digest('hex')];
}

/** Replaces the file at `path` by one holding `data`, never showing a half-written one. */
async function replaceFile(path, data) {
  const staged = `${path}.${randomUUID()}.staged`;
  try {
    await fs.writeFile(staged, data);
    await fs.rename(staged, path);
  } finally {
    await fs.rm(staged, { force: true });
  }
}

async function readJson(path) {
  try {
    return JSON.parse(await fs.readFile(path, 'utf8'));
  } catch (error) {
    if (error.code === 'ENOENT') return {};
    throw error;
  }
}

export class AtomicFilesystemStore extends FilesystemStore {
  /** The last change of each key; the next one waits for it. */
  #changes = new Map();

  #inTurn(bucket, key, change) {
    const id = `${bucket}/${key}`;
    const run = (this.#changes.get(id) ?? Promise.resolve()).then(change);
    const settled = run.then(
      () => {},
      () => {},
    );
    this.#changes.set(id, settled);
    settled.then(() => {
      if (this.#changes.get(id) === settled) this.#changes.delete(id);
    });
    return run;
  }

  async putMetadata(bucket, key, metadata, md5) {
    // What s3rver keeps of a request's headers: the standard object metadata and the user's own.
    const json = Object.fromEntries(
      Object.entries(metadata).filter(([name]) => S3Object.ALLOWED_METADATA.includes(name) || name.startsWith('x-amz-meta-')),
    );
    if (md5) await replaceFile(this.getResourcePath(bucket, key, 'object.md5'), md5);
    await replaceFile(this.getResourcePath(bucket, key, 'metadata.json'), JSON.stringify(json, null, 2));
  }

  /** The quoted ETag of the stored object, or null when there is none. */
  async #currentEtag(objectPath) {
    try {
      return JSON.stringify(createHash('md5').update(await fs.readFile(objectPath)).digest('hex'));
    } catch (error) {
      if (error.code === 'ENOENT') return null;
      throw error;
    }
  }

  async #checkConditions(objectPath) {
    const conditions = putConditions.getStore();
    if (!conditions || (!conditions.ifMatch && !conditions.ifNoneMatch)) return;
    const etag = await this.#currentEtag(objectPath);
    const matches = (header) => header.split(',').some((tag) => tag.trim() === '*' || tag.trim() === etag);
    const failed =
      (conditions.ifMatch && (etag === null || !matches(conditions.ifMatch))) ||
      (conditions.ifNoneMatch && etag !== null && matches(conditions.ifNoneMatch));
    if (failed) throw new S3Error('PreconditionFailed', 'At least one of the pre-conditions you specified did not hold');
  }

  putObject(object) {
    return this.#inTurn(object.bucket, object.key, async () => {
      const objectPath = this.getResourcePath(object.bucket, object.key, 'object');
      await this.#checkConditions(objectPath);
      await fs.mkdir(dirname(objectPath), { recursive: true, mode: 0o755 });
      // Listings only take names ending in "._S3rver_object": the staged file is never listed.
      const staged = `${objectPath}.${randomUUID()}.staged`;
      let written;
      try {
        written = await writeWhole(staged, object.content);
        await fs.rename(staged, objectPath);
      } finally {
        await fs.rm(staged, { force: true });
      }
      const [size, md5] = written;
      await this.putMetadata(object.bucket, object.key, object.metadata, md5);
      return { size, md5 };
    });
  }

  deleteObject(bucket, key) {
    return this.#inTurn(bucket, key, () => super.deleteObject(bucket, key));
  }

  async getObject(bucket, key, options) {
    let bytes;
    let modified;
    try {
      const file = await fs.open(this.getResourcePath(bucket, key, 'object'), 'r');
      try {
        modified = (await file.stat()).mtime;
        bytes = await file.readFile();
      } finally {
        await file.close();
      }
    } catch (error) {
      if (error.code === 'ENOENT') return null;
      throw error;
    }
    const stored = await readJson(this.getResourcePath(bucket, key, 'metadata.json'));
    const metadata = {
      ...stored,
      etag: JSON.stringify(createHash('md5').update(bytes).digest('hex')),
      'last-modified': modified.toUTCString(),
      'content-length': bytes.length,
    };
    const ranged = options && (options.start !== undefined || options.end);
    const lastByte = Math.max(0, bytes.length - 1);
    const range = { start: options?.start || 0, end: Math.min(options?.end || Infinity, lastByte) };
    if (range.start < 0 || range.end < range.start) {
      const unsatisfiable = new S3Object(bucket, key, null, metadata);
      if (ranged) unsatisfiable.range = range;
      return unsatisfiable;
    }
    const body = ranged ? bytes.subarray(range.start, range.end + 1) : bytes;
    const object = new S3Object(bucket, key, Readable.from([body]), metadata);
    if (ranged) object.range = range;
    return object;
  }
}
