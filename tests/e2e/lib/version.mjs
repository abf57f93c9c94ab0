// The program's version, as the project declares it once (CMakeLists.txt), and the release one patch above it.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';

const cmake = readFileSync(join(import.meta.dirname, '..', '..', '..', 'CMakeLists.txt'), 'utf8');
const [, major, minor, patch] = cmake.match(/project\(\s*korvane_desktop\s+VERSION\s+(\d+)\.(\d+)\.(\d+)/);

export const version = `${major}.${minor}.${patch}`;
export const nextVersion = `${major}.${minor}.${Number(patch) + 1}`;
