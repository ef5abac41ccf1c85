// The page's own connections. The static policy of index.html lets a plain
// browser reach the object storage the user configured (any https address,
// since the endpoint is the user's choice); in the desktop app every storage
// request goes through the host, so the page narrows its connections back to
// its own origin and the host's vault files. A policy added later can only
// narrow what the first one allows.
export const DESKTOP_CONNECTIONS = "connect-src 'self' zarel-vault:";

export function narrowPageConnections(): void {
  const policy = document.createElement('meta');
  policy.httpEquiv = 'Content-Security-Policy';
  policy.content = DESKTOP_CONNECTIONS;
  document.head.append(policy);
}
