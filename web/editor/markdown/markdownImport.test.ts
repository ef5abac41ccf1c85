// @vitest-environment happy-dom
import type { Schema } from '@tiptap/pm/model';
import { describe, expect, it, vi } from 'vitest';
import { parseContentString, serializeContent } from '../contentString';
import { toMarkdown } from './markdownExport';
import golden from '../fixtures/golden.md?raw';
import goldenExported from '../fixtures/golden.expected.md?raw';
import { createImportStats, importMarkdown, markdownToDoc } from './markdownImport';


function imported(markdown: string) {
  return parseContentString(importMarkdown(markdown, createImportStats())).doc;
}

describe('golden document', () => {
  it('imports and exports to the expected Markdown, and reads back to the same document', () => {
    const content = importMarkdown(golden, createImportStats());
    const exported = toMarkdown(content);
    expect(exported).toBe(goldenExported);
    expect(importMarkdown(exported, createImportStats())).toBe(content);
  });

  it('keeps every construct the schema has a form for', () => {
    const doc = imported(golden);
    const types = new Set<string>();
    const marks = new Set<string>();
    doc.descendants((node) => {
      types.add(node.type.name);
      node.marks.forEach((mark) => marks.add(mark.type.name));
    });
    expect([...types].sort()).toEqual(
      ['blockquote', 'bulletList', 'codeBlock', 'hardBreak', 'heading', 'horizontalRule', 'image', 'listItem',
        'orderedList', 'paragraph', 'table', 'tableCell', 'tableHeader', 'tableRow', 'text'].sort(),
    );
    expect([...marks].sort()).toEqual(['bold', 'code', 'italic', 'link', 'strike']);
    const code = doc.child(doc.childCount - 4);
    expect(code.type.name).toBe('codeBlock');
    expect(code.attrs.language).toBe('ts');
  });
});

describe('what Markdown brings into the schema', () => {
  it('turns a checked task item into a plain bullet item holding its text', () => {
    const list = imported('- [x] shipped **today**\n- [ ] later').firstChild!;
    expect(list.type.name).toBe('bulletList');
    expect(list.child(0).type.name).toBe('listItem');
    expect(list.child(0).textContent).toBe('shipped today');
    expect(list.child(0).firstChild!.child(1).marks.map((mark) => mark.type.name)).toEqual(['bold']);
    expect(list.child(1).textContent).toBe('later');
  });

  it('keeps an ordered list start and links bare URLs', () => {
    const doc = imported('5. five\n6. six\n\nsee https://example.com/x');
    expect(doc.firstChild!.attrs.start).toBe(5);
    expect(doc.child(1).child(1).marks[0]!.attrs.href).toBe('https://example.com/x');
  });

  it('keeps raw HTML as visible text instead of elements', () => {
    const markdown = '<script>alert(1)</script>\n\n- [ ] <img src=x onerror=alert(1)>\n\n<b onclick="x()">b</b>';
    const doc = imported(markdown);
    expect(doc.textContent).toBe('<script>alert(1)</script><img src=x onerror=alert(1)><b onclick="x()">b</b>');
    doc.descendants((node) => {
      expect(node.marks).toEqual([]);
      expect(node.type.name).not.toBe('image');
    });
  });

  it('drops links and images whose address could run script or is not on the web', () => {
    const doc = imported(
      '[a](javascript:alert(1)) [b](vbscript:x) [c](file:///etc/passwd) [d](data:text/html,x) [e](mailto:dev@example.com)\n\n' +
        '![i](data:image/png;base64,iVBORw0KGgo=) ![j](javascript:alert(1)) ![k](local.png) ![l](https://example.com/l.png)',
    );
    const hrefs: unknown[] = [];
    const images: unknown[] = [];
    doc.descendants((node) => {
      node.marks.forEach((mark) => hrefs.push(mark.attrs.href));
      if (node.type.name === 'image') images.push(node.attrs.src);
    });
    expect(hrefs).toEqual(['mailto:dev@example.com']);
    expect(images).toEqual(['https://example.com/l.png']);
  });
});

describe('links and images the document cannot hold', () => {
  it.each([
    ['a relative image', 'See ![d](./img/d.png) here', 'See ![d](./img/d.png) here'],
    ['an image path with spaces', '![the plan](<img/my plan.png>)', '![the plan](img/my plan.png)'],
    ['an inline data: image', '![dot](data:image/png;base64,iVBORw0KGgo=)', '![dot](data:image/png;base64,…)'],
    ['a relative link', 'Read [the guide](../guide.md) first', 'Read the guide (../guide.md) first'],
    ['a link to an anchor', '[top](#intro)', 'top (#intro)'],
    ['a link holding bold text', '[**bold** label](other.md)', 'bold label (other.md)'],
  ])('keeps %s visible as text', (_case, markdown, text) => {
    const doc = imported(markdown);
    expect(doc.textContent).toBe(text);
    doc.descendants((node) => {
      expect(node.type.name).not.toBe('image');
      expect(node.marks.some((mark) => mark.type.name === 'link')).toBe(false);
    });
  });

  it('leaves web images and links as they are', () => {
    const doc = imported('[web](https://example.com/a) ![pic](https://example.com/p.png)');
    expect(doc.textContent).toBe('web');
    expect(doc.child(1).attrs.src).toBe('https://example.com/p.png');
  });
});

describe('import statistics', () => {
  it('counts images, toggles and collection views from the raw text', () => {
    const stats = createImportStats();
    importMarkdown('![a](a.png) ![b](b.png)\n<img src="c.png">\n<details><summary>S</summary>x</details>', stats);
    importMarkdown('<div class="notion-collection">db</div>', stats);
    expect(stats).toEqual({ images: 3, toggles: 1, databases: 1, errors: 0 });
  });

  it('keeps the Markdown itself and counts an error when conversion fails', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const stats = createImportStats();
    const brokenSchema = {} as Schema;
    expect(importMarkdown('# kept', stats, brokenSchema)).toBe('# kept');
    expect(stats.errors).toBe(1);
    expect(console.error).toHaveBeenCalledWith(expect.stringContaining('Import conversion error:'), expect.any(Error));
  });
});

it('reads an imported document back identically through the content string', () => {
  const doc = markdownToDoc(golden);
  expect(serializeContent(parseContentString(serializeContent(doc)).doc)).toBe(serializeContent(doc));
});
