// Browser-test page for the editor's display modes and the copy for WeChat:
// mounts one piece at a time in a stand-in shell, with the real stores,
// catalogue texts and toasts. Served from the sources by e2e/browser tests.
import { createPinia } from 'pinia';
import { createApp, defineComponent, h, reactive } from 'vue';
import { createI18n } from 'vue-i18n';
import NotificationHost from '../../../shell/components/NotificationHost.vue';
import enUS from '../../../shell/i18n/en-US';
import zhCN from '../../../shell/i18n/zh-CN';
import { notifications } from '../../../shell/notifications';
import { useUiStore } from '../../../shell/uiStore';
import { copyForWechat, wechatClipboardContent } from '../copyForWechat';
import DocumentPreview from '../DocumentPreview.vue';
import type { DocumentContent } from '../documentContent';
import PresentActions from '../PresentActions.vue';
import PresentationView from '../PresentationView.vue';
import { presentMessages } from '../presentMessages';
import { formatForWechat } from '../wechatFormat';

type Piece = 'preview' | 'presentation' | 'actions';

const state = reactive({
  piece: null as Piece | null,
  title: '',
  content: '' as DocumentContent,
  /** Events the mounted piece emitted, oldest first. */
  events: [] as string[],
});

const language = new URLSearchParams(location.search).get('lang') === 'en-US' ? 'en-US' : 'zh-CN';
const i18n = createI18n({
  legacy: false,
  locale: language,
  messages: {
    'zh-CN': { ...zhCN, ...presentMessages['zh-CN'] },
    'en-US': { ...enUS, ...presentMessages['en-US'] },
  },
});

const Harness = defineComponent(() => () => {
  const props = { title: state.title, content: state.content };
  const record = (event: string) => () => state.events.push(event);
  return [
    // A shell bar stacked like the real one, for the presentation to cover.
    h('header', { 'data-testid': 'shell-bar', style: 'position: fixed; inset: 0 0 auto; height: 40px; z-index: 100' }, 'Shell'),
    h('main', { style: 'padding-top: 48px' }, [
      state.piece === 'preview' ? h(DocumentPreview, { ...props, onClose: record('close') }) : null,
      state.piece === 'presentation' ? h(PresentationView, { ...props, onExit: record('exit') }) : null,
      state.piece === 'actions' ? h(PresentActions, { content: state.content }) : null,
    ]),
    h(NotificationHost),
  ];
});

/** Puts HTML into the page through DOM APIs, replacing what an earlier call put there. */
function place(html: string): HTMLElement {
  const parsed = new DOMParser().parseFromString(html, 'text/html');
  let sandbox = document.getElementById('sandbox');
  if (!sandbox) {
    sandbox = document.createElement('div');
    sandbox.id = 'sandbox';
    sandbox.style.width = '600px';
    document.body.append(sandbox);
  }
  sandbox.replaceChildren(...[...parsed.body.childNodes].map((node) => document.importNode(node, true)));
  return sandbox;
}

function styleOf(selector: string, properties: string[]): Record<string, string> {
  const element = document.querySelector(selector);
  if (!element) throw new Error(`Nothing matches ${selector}`);
  const computed = getComputedStyle(element);
  return Object.fromEntries(properties.map((name) => [name, computed.getPropertyValue(name)]));
}

function rectOf(selector: string): { left: number; right: number; width: number } {
  const element = document.querySelector(selector);
  if (!element) throw new Error(`Nothing matches ${selector}`);
  const { left, right, width } = element.getBoundingClientRect();
  return { left, right, width };
}

/** Whether the topmost element at a point lies inside what `selector` matches. */
function isTopmostAt(x: number, y: number, selector: string): boolean {
  return document.elementFromPoint(x, y)?.closest(selector) != null;
}

async function readClipboard(): Promise<{ types: string[]; html: string | null; text: string | null }> {
  const [item] = await navigator.clipboard.read();
  if (!item) return { types: [], html: null, text: null };
  const read = async (type: string) => (item.types.includes(type) ? (await item.getType(type)).text() : null);
  return { types: [...item.types], html: await read('text/html'), text: await read('text/plain') };
}

const pinia = createPinia();
createApp(Harness).use(pinia).use(i18n).mount('#app');

Object.assign(window, {
  presentHarness: {
    state,
    ui: useUiStore(pinia),
    notifications,
    formatForWechat,
    wechatClipboardContent,
    copyForWechat,
    place: (html: string) => void place(html),
    styleOf,
    rectOf,
    isTopmostAt,
    readClipboard,
    writeClipboardText: (text: string) => navigator.clipboard.writeText(text),
  },
});
