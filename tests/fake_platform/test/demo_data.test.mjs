import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { describe, it } from 'node:test';
import { PRESETS, generateCourses, generateHomework } from '../lib/demo_data.mjs';
import { localDate, localDateTime } from '../lib/http_util.mjs';
import { DEMO_LISTENERS } from '../server.mjs';

describe('demo data', () => {
  it('has a next course within 48 hours and homework within 14 days at any moment of the week', () => {
    for (const [name, preset] of Object.entries(PRESETS)) {
      const monday = new Date(2025, 2, 10);
      for (let quarter = 0; quarter < 7 * 24 * 4; quarter++) {
        const now = new Date(monday.getTime() + quarter * 15 * 60_000);
        const nowText = localDateTime(now);
        const courses = generateCourses(preset, nowText, localDateTime(new Date(now.getTime() + 48 * 3600_000)));
        assert.ok(
          courses.some((c) => c.endDate >= nowText),
          `${name}: no course after ${nowText}`,
        );
        const end = new Date(now);
        end.setDate(end.getDate() + 14);
        const homework = generateHomework(preset, localDate(now), localDate(end));
        assert.ok(homework.length >= 5, `${name}: little homework after ${nowText}`);
        assert.equal(new Set(homework.map((h) => h.id)).size, homework.length);
      }
    }
  });
});

describe('the demo behind the development rows', () => {
  it('each development row of the app names the school its port plays', async () => {
    const list = await readFile(new URL('../../../frontend/src/shared/platforms/platformList.ts', import.meta.url), 'utf8');
    const rows = new Map(
      [...list.matchAll(/name: "Développement — ([^"]+)",\s*url: "http:\/\/127\.0\.0\.1:(\d+)"/g)].map((m) => [
        Number(m[2]),
        m[1],
      ]),
    );
    assert.equal(rows.size, DEMO_LISTENERS.length);
    for (const { platform, port } of DEMO_LISTENERS)
      assert.ok(rows.get(port)?.startsWith(`${PRESETS[platform].establishment.name} `), `${port}: ${rows.get(port)}`);
  });
});
