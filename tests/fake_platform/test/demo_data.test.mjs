import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { PRESETS, generateCourses, generateHomework } from '../lib/demo_data.mjs';
import { localDate, localDateTime } from '../lib/http_util.mjs';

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
