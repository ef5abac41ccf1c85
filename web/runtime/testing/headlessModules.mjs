// Loaded with `node --import tsx --import <this file>` by test drivers that run
// the app's stores in a plain Node process: the stores' module graph reaches
// the editor's block views (.vue) and style sheets, which only the bundler can
// load and which a process without a page never renders. They load as empty
// modules here.
import { register } from 'node:module';

register(
  'data:text/javascript,' +
    encodeURIComponent(`
      export async function resolve(specifier, context, next) {
        if (/\\.(vue|css)(\\?.*)?$/.test(specifier)) return { url: 'data:text/javascript,export default {}', shortCircuit: true };
        return next(specifier, context);
      }
    `),
);
