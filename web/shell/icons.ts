// The app's line icons: 24 × 24 outlines drawn with the current text colour,
// as path data only, for components (AppIcon) and plain DOM views alike.
import { EDITOR_ICONS } from '../editor/toolbar/editorIcons';

const circle = (cx: number, cy: number, r: number) => `M${cx - r} ${cy}a${r} ${r} 0 1 0 ${2 * r} 0a${r} ${r} 0 1 0 ${-2 * r} 0`;

const rect = (x: number, y: number, width: number, height: number, r: number) =>
  `M${x + r} ${y}h${width - 2 * r}a${r} ${r} 0 0 1 ${r} ${r}v${height - 2 * r}a${r} ${r} 0 0 1 ${-r} ${r}` +
  `h${-(width - 2 * r)}a${r} ${r} 0 0 1 ${-r} ${-r}v${-(height - 2 * r)}a${r} ${r} 0 0 1 ${r} ${-r}z`;

const FOLDER = 'M3 7a2 2 0 0 1 2-2h4l2 2h8a2 2 0 0 1 2 2v8a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2z';
const PAGE = 'M14 3H7a2 2 0 0 0-2 2v14a2 2 0 0 0 2 2h10a2 2 0 0 0 2-2V8z M14 3v5h5';

export const ICONS = {
  star: ['M12 3l2.8 5.7 6.2.9-4.5 4.4 1.1 6.2L12 17.3l-5.6 2.9 1.1-6.2L3 9.6l6.2-.9z'],
  export: ['M12 4v11', 'M7 10l5 5 5-5', 'M5 20h14'],
  expandWidth: ['M3 12h18', 'M7 8l-4 4 4 4', 'M17 8l4 4-4 4'],
  shrinkWidth: ['M3 12h7', 'M7 8l4 4-4 4', 'M21 12h-7', 'M17 8l-4 4 4 4'],
  copy: [rect(9, 9, 12, 12, 2), 'M15 9V5a2 2 0 0 0-2-2H5a2 2 0 0 0-2 2v8a2 2 0 0 0 2 2h4'],
  devices: [rect(2, 4, 14, 11, 1.5), 'M6 19h6 M9 15v4', rect(18, 9, 4, 11, 1)],
  present: [rect(3, 4, 18, 13, 2), 'M12 17v4 M8 21h8', 'M10 8l5 2.5-5 2.5z'],
  fileNew: [PAGE, 'M12 11v6 M9 14h6'],
  folderNew: [FOLDER, 'M12 10v6 M9 13h6'],
  folderImport: [FOLDER, 'M12 9v7 M9 13l3 3 3-3'],
  notesImport: [PAGE, 'M12 10v7 M9 14l3 3 3-3'],
  sliders: ['M4 6h9 M19 6h1 M4 12h3 M13 12h7 M4 18h11 M21 18h-1', circle(16, 6, 2.5), circle(10, 12, 2.5), circle(18, 18, 2.5)],
  trash: ['M4 7h16 M9 7V4h6v3', 'M6 7l1 13h10l1-13', 'M10 11v6 M14 11v6'],
  lock: [rect(5, 11, 14, 10, 2), 'M8 11V7a4 4 0 0 1 8 0v4'],
  key: [circle(8, 15, 4), 'M11 12l9-9 M16 7l3 3 M14 9l2 2'],
  server: [rect(3, 4, 18, 7, 1.5), rect(3, 13, 18, 7, 1.5), 'M7 7.5h.01 M7 16.5h.01'],
  sparkle: ['M12 3l2 5 5 2-5 2-2 5-2-5-5-2 5-2z', 'M19 16l.8 1.9 1.9.8-1.9.8-.8 1.9-.8-1.9-1.9-.8 1.9-.8z'],
  link: ['M10 14a4 4 0 0 0 5.7 0l3-3a4 4 0 0 0-5.7-5.7l-1 1', 'M14 10a4 4 0 0 0-5.7 0l-3 3a4 4 0 0 0 5.7 5.7l1-1'],
  pen: ['M4 20h4L19 9l-4-4L4 16z', 'M13 7l4 4'],
  sigma: ['M18 5H6l6 7-6 7h12'],
  image: [rect(3, 4, 18, 16, 2), circle(9, 10, 2), 'M21 16l-5-5-9 9'],
  more: [circle(6, 12, 0.8), circle(12, 12, 0.8), circle(18, 12, 0.8)],
  close: ['M6 6l12 12 M18 6L6 18'],
  check: ['M5 12l5 5 9-10'],
  search: [circle(11, 11, 7), 'M20 20l-4-4'],
  dashboard: [rect(3, 3, 8, 8, 1.5), rect(13, 3, 8, 5, 1.5), rect(13, 10, 8, 11, 1.5), rect(3, 13, 8, 8, 1.5)],
  notes: [PAGE, 'M9 13h6 M9 17h4'],
  snippets: ['M8 7l-5 5 5 5', 'M16 7l5 5-5 5', 'M14 4l-4 16'],
  diary: [rect(4, 3, 16, 18, 2), 'M8 3v18', 'M12 8h4 M12 12h4'],
  recent: [circle(12, 12, 9), 'M12 7v5l3 2'],
  sync: ['M20 11a8 8 0 0 0-14.9-3', 'M4 4v4h4', 'M4 13a8 8 0 0 0 14.9 3', 'M20 20v-4h-4'],
  history: ['M3 12a9 9 0 1 0 3-6.7', 'M3 4v4h4', 'M12 7v5l3 2'],
  settings: [
    circle(12, 12, 3),
    'M12 2v3 M12 19v3 M2 12h3 M19 12h3 M4.9 4.9l2.1 2.1 M17 17l2.1 2.1 M4.9 19.1L7 17 M17 7l2.1-2.1',
  ],
  menu: ['M4 6h16 M4 12h16 M4 18h16'],
  chevron: ['M9 6l6 6-6 6'],
  folder: [FOLDER],
  page: [PAGE],
  info: [circle(12, 12, 9), 'M12 11v5 M12 8h.01'],
  success: [circle(12, 12, 9), 'M8 12l3 3 5-6'],
  warning: ['M12 3l10 18H2z', 'M12 10v4 M12 17h.01'],
  error: [circle(12, 12, 9), 'M9 9l6 6 M15 9l-6 6'],
  note: [PAGE, 'M9 13h6 M9 17h6'],
  externalLink: ['M14 4h6v6', 'M20 4l-9 9', 'M18 14v5a1 1 0 0 1-1 1H5a1 1 0 0 1-1-1V7a1 1 0 0 1 1-1h5'],
  eye: ['M2 12s4-7 10-7 10 7 10 7-4 7-10 7S2 12 2 12z', circle(12, 12, 3)],
  eyeOff: ['M3 3l18 18', 'M10.6 6.1A10 10 0 0 1 12 6c6 0 10 6 10 6a17 17 0 0 1-3.2 3.8 M6.6 6.6A17 17 0 0 0 2 12s4 7 10 7a10 10 0 0 0 4.4-1'],
  plus: ['M12 5v14 M5 12h14'],
  database: ['M4 6c0-1.7 3.6-3 8-3s8 1.3 8 3-3.6 3-8 3-8-1.3-8-3z', 'M4 6v12c0 1.7 3.6 3 8 3s8-1.3 8-3V6', 'M4 12c0 1.7 3.6 3 8 3s8-1.3 8-3'],
  cloud: ['M7 18a4 4 0 0 1-.5-8 6 6 0 0 1 11.6 1.5A3.5 3.5 0 0 1 17.5 18z'],
  ...EDITOR_ICONS,
} as const satisfies Record<string, readonly string[]>;

export type IconName = keyof typeof ICONS;

const SVG_NS = 'http://www.w3.org/2000/svg';

/** The icon as an SVG element, for views built without a component. */
export function createIconElement(name: IconName, size = 16): SVGSVGElement {
  const svg = document.createElementNS(SVG_NS, 'svg');
  svg.setAttribute('viewBox', '0 0 24 24');
  svg.setAttribute('width', String(size));
  svg.setAttribute('height', String(size));
  svg.setAttribute('aria-hidden', 'true');
  svg.setAttribute('class', 'app-icon');
  for (const d of ICONS[name]) {
    const path = document.createElementNS(SVG_NS, 'path');
    path.setAttribute('d', d);
    svg.append(path);
  }
  return svg;
}
