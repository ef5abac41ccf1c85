// In-page helpers for the benchmarks that drive the real app: the app's
// stores and router, waiting for a painted frame, and waiting for a condition.
export const pagePrelude = `
  window.__app = document.querySelector('#app').__vue_app__;
  window.__store = (name) => window.__app.config.globalProperties.$pinia._s.get(name);
  window.__router = window.__app.config.globalProperties.$router;
  window.__frame = () => new Promise((done) => requestAnimationFrame(() => setTimeout(done, 0)));
  window.__until = async (probe) => {
    const give = performance.now() + 60000;
    while (!probe()) {
      if (performance.now() > give) throw new Error('timed out in the page');
      await new Promise((done) => requestAnimationFrame(done));
    }
  };
  true`;
