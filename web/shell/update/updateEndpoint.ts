// The update server's address as the settings keep it, in the host store the
// host's updater reads.
export const UPDATE_ENDPOINT_KEY = 'zarel-update-endpoint';

/** Empty (no checks) or an HTTPS address with a host. */
export function isAcceptableEndpoint(address: string): boolean {
  if (address === '') return true;
  try {
    const url = new URL(address);
    return url.protocol === 'https:' && url.hostname !== '';
  } catch {
    return false;
  }
}
