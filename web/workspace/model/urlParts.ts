// Addresses taken apart the same way in every web view. The desktop host's
// web view (Chromium 102) leaves the authority of an address whose scheme is
// not a web scheme ("mysql://", "ssh://", "otpauth://") inside its path, with
// an empty host name, so such addresses are read here; web addresses go
// through URL.

export interface UrlParts {
  /** Lower-case, with the colon: "https:", "otpauth:". */
  protocol: string;
  /** IPv6 addresses keep their brackets, as URL gives them. */
  hostname: string;
  /** Digits, or empty. */
  port: string;
  /** From the "/" after the authority, or empty. */
  pathname: string;
  /** From the "?", or empty. */
  search: string;
}

const WEB_SCHEME = /^(?:https?|ftp|wss?):\/\//i;
// scheme "://" [userinfo "@"] host [":" port] [path] ["?" query] ["#" fragment]
const AUTHORITY_FORM = /^([a-z][a-z0-9+.-]*:)\/\/(?:[^/?#\s]*@)?(\[[0-9a-f:.]*\]|[^/?#:@[\]\s]*)(?::(\d*))?(\/[^?#\s]*)?(\?[^#\s]*)?(#\S*)?$/i;
const MAX_PORT = 65_535;

/** The parts of an absolute address with "//"; null when it is not one. */
export function parseUrlParts(text: string): UrlParts | null {
  const trimmed = text.trim();
  if (WEB_SCHEME.test(trimmed)) {
    try {
      const url = new URL(trimmed);
      return { protocol: url.protocol, hostname: url.hostname, port: url.port, pathname: url.pathname, search: url.search };
    } catch {
      return null;
    }
  }
  const match = AUTHORITY_FORM.exec(trimmed);
  if (!match) return null;
  const port = match[3] ?? '';
  if (port !== '' && Number(port) > MAX_PORT) return null;
  return { protocol: match[1]!.toLowerCase(), hostname: match[2]!, port, pathname: match[4] ?? '', search: match[5] ?? '' };
}
