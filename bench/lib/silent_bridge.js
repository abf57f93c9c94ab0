// The bare window's bridge: present, so the page does not report a missing one, and never answering, so the page
// stays on its loading view. The least a window shows of this page, with the page's own start under way.
(() => {
  let next = 1;
  window.__korvane = {
    invoke() {
      return new Promise(() => {});
    },
    transformCallback() {
      return next++;
    },
    unregisterCallback() {},
    unregisterListener() {},
  };
})();
