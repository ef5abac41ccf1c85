// The welcome document of a new vault, as the editor's document JSON.
import { filesText, filesTextList } from './filesMessages';

function text(value: string) {
  return [{ type: 'text', text: value }];
}

export function welcomeDocumentContent(): string {
  return JSON.stringify({
    type: 'doc',
    content: [
      { type: 'heading', attrs: { level: 1 }, content: text(filesText('sample.welcome.title')) },
      { type: 'paragraph', content: text(filesText('sample.welcome.intro')) },
      {
        type: 'bulletList',
        content: filesTextList('sample.welcome.features').map((feature) => ({
          type: 'listItem',
          content: [{ type: 'paragraph', content: text(feature) }],
        })),
      },
      { type: 'blockquote', content: [{ type: 'paragraph', content: text(filesText('sample.welcome.reminder')) }] },
    ],
  });
}
