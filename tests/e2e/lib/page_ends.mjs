// The page of the window "main" ending under the program, seen from outside: through what it asks of the
// platform and what the program's log says. (WebKitWebDriver ends its session with the page's process.)
import assert from 'node:assert/strict';
import { sleep, waitFor } from './webdriver.mjs';
import { killAll, logText, webProcesses } from './processes.mjs';

const logged = (line) => logText().split(line).length - 1;

export function pageEnds(platform) {
  const requests = async (path) => (await platform.call('GET', `/requests?pathPrefix=${path}`)).length;
  const reloads = () => logged('the web process of the window "main" ended: it crashed; loading its page again');
  const stops = () => logged('it crashed; it ended 4 times within 60 s, so its page is not loaded again');
  const revivals = () => logged('the page of the window "main" is loaded again on request');

  return {
    requests,
    reloads,
    stops,
    revivals,
    // Kills the page, once it has loaded, for each of `ends` (the reloads the log counts then): each is loaded again.
    async reloadedAfter(ends) {
      for (const end of ends) {
        const dashboards = await requests('/diary/homeworks/own/');
        killAll(webProcesses());
        await waitFor(`the page loaded again after end ${end}`, async () =>
          reloads() === end && (await requests('/diary/homeworks/own/')) > dashboards, { timeout: 20000 });
      }
    },
    // Kills the page once more: it is not loaded again, for the `times`-th time.
    async staysDown(times) {
      killAll(webProcesses());
      await waitFor('the log line of the fourth end', () => stops() === times);
      await sleep(2000);
      assert.deepEqual(webProcesses(), [], 'no page loads again');
    },
  };
}
