// The seeded random numbers of the model tests: the same seed gives the same
// run, so a failure printed with its seed can be replayed.

/** A xorshift generator: each call gives a whole number from 0 to `limit` - 1. */
export function seededRandom(seed: number): (limit: number) => number {
  let state = seed >>> 0 || 1;
  return (limit: number) => {
    state ^= state << 13;
    state ^= state >>> 17;
    state ^= state << 5;
    return (state >>> 0) % limit;
  };
}
