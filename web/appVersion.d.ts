// The application version, from the repository's VERSION file (the host is built from it too).
declare const __ZAREL_VERSION__: string;
