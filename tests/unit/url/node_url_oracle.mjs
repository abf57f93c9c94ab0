// Reference answers for the URL corpus test: reads one JSON object per line on standard input
// ({"input", "base", "protocol"?}) and writes, per line, the WHATWG URL attributes that Node's own
// URL gives ({"failure": true} when it throws), after setting `protocol` when one is given.
import { createInterface } from 'node:readline';

const attributes = ['href', 'origin', 'protocol', 'username', 'password', 'host', 'hostname', 'port',
  'pathname', 'search', 'hash'];

const lines = createInterface({ input: process.stdin, crlfDelay: Infinity });
const out = [];
for await (const line of lines) {
  if (line === '') continue;
  const test = JSON.parse(line);
  let answer;
  try {
    const url = test.base === null ? new URL(test.input) : new URL(test.input, test.base);
    if (typeof test.protocol === 'string') url.protocol = test.protocol;
    answer = Object.fromEntries(attributes.map((key) => [key, url[key]]));
  } catch {
    answer = { failure: true };
  }
  out.push(JSON.stringify(answer));
}
process.stdout.write(out.join('\n') + '\n');
