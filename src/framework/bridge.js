// The page side of the bridge, injected at document start into the local pages of the
// windows that carry the bridge (framework/bridge.cpp). It owns the page's callbacks, its calls
// waiting for an answer and its own record of event listeners. Built into the program as
// framework/bridge_script.hpp.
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
  // The calls waiting for their answer, by id. An id names this page's call alone: a page loaded since has a key of
  // its own, so that an answer on its way to the page that asked never settles a call of the next one.
  const calls = new Map();
  const words = new Uint32Array(2);
  crypto.getRandomValues(words);
  const pageKey = words[0].toString(36) + words[1].toString(36);
  let nextCall = 1;
  const api = {
    // The answer is the JSON text of {ok} or {err}: the reply itself when the native side answers at once, or, when
    // the reply is null, the text it hands to __answer later.
    invoke(cmd, args) {
      const call = pageKey + '.' + nextCall++;
      const copied = args === undefined || args === null ? {} : JSON.parse(JSON.stringify(args));
      const payload = { cmd: String(cmd), args: copied, token, call };
      return new Promise((resolve, reject) => {
        calls.set(call, (text) => {
          calls.delete(call);
          let answer;
          try {
            answer = JSON.parse(text);
          } catch (e) {
            reject(e);
            return;
          }
          if (answer && Object.prototype.hasOwnProperty.call(answer, 'ok')) resolve(answer.ok);
          else reject(answer ? answer.err : 'no answer');
        });
        port.postMessage(payload).then(
          (text) => {
            if (text !== null) api.__answer(call, text);
          },
          (e) => {
            calls.delete(call);
            reject(e);
          },
        );
      });
    },
    __answer(call, text) {
      const settle = calls.get(call);
      if (settle) settle(text);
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
