// The page side of the bridge, injected at document start into the local pages of the
// windows that carry the bridge (framework/bridge.cpp). It owns the page's callbacks and
// its own record of event listeners. Built into the program as framework/bridge_script.hpp.
// "@BRIDGE_TOKEN@" is replaced by the window's secret, which every call carries and which no
// other frame can know.
(() => {
  if (window.__korvane) return;
  const port = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.korvane;
  if (!port) return;
  const token = '@BRIDGE_TOKEN@';
  const callbacks = new Map();
  const dropped = new Set();
  let nextCallback = 1;
  const api = {
    invoke(cmd, args) {
      const payload = { cmd: String(cmd), args: args === undefined || args === null ? {} : JSON.parse(JSON.stringify(args)), token };
      return port.postMessage(payload).then((text) => {
        const answer = JSON.parse(text);
        if (answer && Object.prototype.hasOwnProperty.call(answer, 'ok')) return answer.ok;
        throw answer ? answer.err : 'no answer';
      });
    },
    transformCallback(fn, once) {
      const id = nextCallback++;
      callbacks.set(id, (payload) => {
        if (once) callbacks.delete(id);
        return fn(payload);
      });
      return id;
    },
    unregisterCallback(id) { callbacks.delete(id); },
    __callback(id, payload) {
      const cb = callbacks.get(id);
      if (cb) {
        try { cb(payload); } catch (e) { console.error(e); }
      }
    },
    unregisterListener(event, eventId) { dropped.add(String(event) + '\u0000' + eventId); },
    __dispatch(event, payload, targets) {
      for (const [eventId, handler] of targets) {
        if (dropped.has(String(event) + '\u0000' + eventId)) continue;
        const cb = callbacks.get(handler);
        if (cb) {
          try { cb({ event, id: eventId, payload }); } catch (e) { console.error(e); }
        }
      }
    },
  };
  Object.defineProperty(window, '__korvane', { value: Object.freeze(api), writable: false, configurable: false });
})();
