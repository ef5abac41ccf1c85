import { runtimeBridge } from './runtimeBridge';

export interface Logger {
  info(message: string, ...details: unknown[]): void;
  warn(message: string, ...details: unknown[]): void;
  error(message: string, ...details: unknown[]): void;
}

/** One detail as text for the host's log: errors by their stack, strings as they are. */
export function formatLogDetail(detail: unknown): string {
  if (detail instanceof Error) return detail.stack || detail.message;
  if (typeof detail === 'string') return detail;
  try {
    const json = JSON.stringify(detail);
    if (json !== undefined) return json;
  } catch {
    // Cycles and BigInts have no JSON text; the plain form below serves.
  }
  return String(detail);
}

function formatLogLine(prefix: string, details: unknown[]): string {
  return [prefix, ...details.map(formatLogDetail)].join(' ');
}

export function createLogger(name: string): Logger {
  const prefixOf = (message: string) => `[${name}] ${message}`;
  return {
    info(message, ...details) {
      const prefix = prefixOf(message);
      console.log(prefix, ...details);
      // Only informational lines reach the host's log; nobody waits for them.
      if (runtimeBridge.runtime.hasNativeHost) {
        runtimeBridge.debug.log(formatLogLine(prefix, details)).catch(() => {});
      }
    },
    warn(message, ...details) {
      console.warn(prefixOf(message), ...details);
    },
    error(message, ...details) {
      console.error(prefixOf(message), ...details);
    },
  };
}
