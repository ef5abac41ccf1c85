import { describe, expect, it } from 'vitest';
import { createImportStats } from '../editor';
import { importDirectories, importSummary } from './folderImport';

describe('folder import', () => {
  it.each([
    ['a.md', []],
    ['sub/b.MD', ['sub']],
    ['one\\two/three.md', ['one', 'two']],
    ['/lead//double/x.md', ['lead', 'double']],
  ])('puts %j into the folders %j', (relativePath, folders) => {
    expect(importDirectories(relativePath)).toEqual(folders);
  });

  it('summarises the import, listing only the special content it met', () => {
    expect(importSummary(3, createImportStats())).toBe('已成功导入 3 个文件\n');
    expect(importSummary(2, { images: 4, toggles: 0, databases: 1, errors: 0 })).toBe(
      '已成功导入 2 个文件\n\n检测到以下特殊内容已处理：\n- 图片: 4 (需手动处理本地资源)\n- Database: 1 (已保留链接或文本)',
    );
  });
});
