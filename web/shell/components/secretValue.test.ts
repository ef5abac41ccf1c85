// @vitest-environment happy-dom
// A secret shown through the directive: what the field and its view keep of it
// once the value changed, and what the element still reaches once it is gone
// (the web engine keeps fields typed into alive).
import { createApp, defineComponent, getCurrentInstance, h, nextTick, ref, type VNode, withDirectives } from 'vue';
import { afterEach, describe, expect, it } from 'vitest';
import { vSecretValue } from './secretValue';

const hosts: HTMLElement[] = [];
/** What an input element has of its own before anything is put on it. */
const ownKeysOfAnInput = new Set(Reflect.ownKeys(document.createElement('input')));
afterEach(() => hosts.splice(0).forEach((host) => host.remove()));

/** A field and a text showing `text` through the directive, inside a view of their own. */
function mountSecretView() {
  const text = ref('');
  const shown = ref(true);
  const heard: string[] = [];
  let vnodeOf: () => VNode | undefined = () => undefined;
  const View = defineComponent({
    setup() {
      const instance = getCurrentInstance()!;
      vnodeOf = () => instance.subTree;
      return () =>
        h('div', { class: 'view' }, [
          withDirectives(
            h('input', {
              onInput: (event: Event) => (text.value = (event.target as HTMLInputElement).value),
              onCopy: () => heard.push('copy'),
            }),
            [[vSecretValue, text.value]],
          ),
          withDirectives(h('span'), [[vSecretValue, text.value]]),
        ]);
    },
  });
  const host = document.createElement('div');
  document.body.append(host);
  hosts.push(host);
  createApp({ render: () => (shown.value ? h(View) : null) }).mount(host);
  const input = host.querySelector('input')!;
  const span = host.querySelector('span')!;
  return { text, shown, heard, input, span, vnodeOf };
}

/** Every value the directive's bindings hold in the view's last drawing. */
function bindingValues(vnode: VNode | undefined): unknown[] {
  if (!vnode) return [];
  const own = (vnode.dirs ?? []).flatMap((binding) => [binding.value, binding.oldValue]);
  const children = Array.isArray(vnode.children) ? (vnode.children as VNode[]) : [];
  return [...own, ...children.flatMap(bindingValues)];
}

describe('a secret shown through the directive', () => {
  it('is shown and typed as the value changes, and the view keeps no earlier value', async () => {
    const { text, input, span, vnodeOf } = mountSecretView();
    text.value = 'first-Q7r';
    await nextTick();
    expect([input.value, span.textContent]).toEqual(['first-Q7r', 'first-Q7r']);

    input.value = 'typed-K2m';
    input.dispatchEvent(new Event('input'));
    await nextTick();
    expect([text.value, span.textContent]).toEqual(['typed-K2m', 'typed-K2m']);

    // A field emptied once its password was used: nothing of the password is left in the view.
    text.value = '';
    await nextTick();
    expect(input.value).toBe('');
    expect(bindingValues(vnodeOf()).filter((value) => value !== '')).toEqual([]);
  });

  it('leaves the element empty, alone and deaf once the view is gone', async () => {
    const { text, shown, heard, input, span, vnodeOf } = mountSecretView();
    text.value = 'gone-P4x';
    await nextTick();
    const lastDrawing = vnodeOf();
    shown.value = false;
    await nextTick();

    expect([input.value, span.textContent]).toEqual(['', '']);
    // Neither the view's other elements nor anything the view hung on the field.
    expect([input.parentNode, span.parentNode]).toEqual([null, null]);
    expect(Reflect.ownKeys(input).filter((key) => !ownKeysOfAnInput.has(key))).toEqual([]);
    input.value = 'after';
    input.dispatchEvent(new Event('input'));
    input.dispatchEvent(new Event('copy'));
    expect(text.value).toBe('gone-P4x');
    expect(heard).toEqual([]);
    expect(bindingValues(lastDrawing).filter((value) => value !== '')).toEqual([]);
  });
});
