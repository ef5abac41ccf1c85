declare module 'commonmark-spec' {
  const examples: { text: string; tests: { markdown: string; html: string; section: string; number: number }[] };
  export default examples;
}
