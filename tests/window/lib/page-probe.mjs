// Reads the page of a program run without --automation (where WebDriver
// cannot attach, and where window.print() and the GTK boxes behave as for a
// user) through WebKit's remote inspector: the program is started with
// WEBKIT_INSPECTOR_HTTP_SERVER, and expressions are evaluated in the page
// over the inspector's WebSocket. Tests only read state with it and wait on
// it; keys and clicks still go through X.
//
// While a modal GTK box of the page runs (the print dialog, a question box),
// the page's thread is inside it and evaluations wait; `evaluate` gives up
// after its own time limit then.

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The socket path of the one inspectable page, read from the server's list.
async function pageSocket(port, deadline) {
  for (;;) {
    try {
      const html = await (await fetch(`http://127.0.0.1:${port}/`, { signal: AbortSignal.timeout(2000) })).text();
      const m = html.match(/\/socket\/\d+\/\d+\/WebPage/);
      if (m) return m[0];
    } catch { /* the server is not up yet */ }
    if (Date.now() > deadline) throw new Error(`no inspectable page on port ${port}`);
    await sleep(100);
  }
}

export async function openProbe(port, { timeoutMs = 30000 } = {}) {
  if (typeof WebSocket === 'undefined') throw new Error('this node has no WebSocket (run it with --experimental-websocket)');
  const deadline = Date.now() + timeoutMs;
  const socketPath = await pageSocket(port, deadline);
  const ws = new WebSocket(`ws://127.0.0.1:${port}${socketPath}`);
  await new Promise((resolve, reject) => {
    ws.onopen = resolve;
    ws.onerror = () => reject(new Error(`cannot open the inspector socket on port ${port}`));
  });
  // A load of the page replaces its target; calls go to the newest one.
  let target = null;
  let targetSeen = null;
  const targetReady = () => new Promise((resolve) => { targetSeen = resolve; });
  let nextId = 1;
  const pending = new Map();
  let closed = false;
  ws.onmessage = (event) => {
    const m = JSON.parse(event.data);
    if (m.method === 'Target.targetCreated' && m.params.targetInfo.type === 'page') {
      target = m.params.targetInfo.targetId;
      targetSeen?.();
    } else if (m.method === 'Target.targetDestroyed' && m.params.targetId === target) {
      target = null;
    } else if (m.method === 'Target.dispatchMessageFromTarget') {
      const inner = JSON.parse(m.params.message);
      const call = pending.get(inner.id);
      if (call) {
        pending.delete(inner.id);
        call(inner);
      }
    }
  };
  ws.onclose = () => {
    closed = true;
    for (const call of pending.values()) call({ error: { message: 'the inspector socket closed' } });
    pending.clear();
  };

  // The value of `expression` (JSON-like values only); a throw rejects.
  async function evaluate(expression, { timeoutMs: limit = 10000 } = {}) {
    if (closed) throw new Error('the inspector socket is closed');
    const until = Date.now() + limit;
    while (!target) {
      const wait = targetReady();
      if (await Promise.race([wait.then(() => true), sleep(until - Date.now()).then(() => false)]) === false) {
        throw new Error('the page has no inspector target');
      }
    }
    const id = nextId++;
    const answer = new Promise((resolve) => pending.set(id, resolve));
    ws.send(JSON.stringify({
      id, method: 'Target.sendMessageToTarget',
      params: { targetId: target, message: JSON.stringify({ id, method: 'Runtime.evaluate', params: { expression, returnByValue: true } }) },
    }));
    const inner = await Promise.race([answer, sleep(Math.max(0, until - Date.now())).then(() => null)]);
    if (!inner) {
      pending.delete(id);
      throw new Error(`no answer in ${limit} ms to: ${expression}`);
    }
    if (inner.error) throw new Error(`${inner.error.message}: ${expression}`);
    const { result, wasThrown } = inner.result;
    if (wasThrown) throw new Error(`${result.description || result.value}: ${expression}`);
    return result.value;
  }

  // Resolves with the first truthy value of `expression`, polled; an
  // evaluation that does not answer (a modal box up) counts as not yet.
  async function waitFor(expression, what, limit = 30000) {
    const until = Date.now() + limit;
    let last = '';
    for (;;) {
      try {
        const value = await evaluate(expression, { timeoutMs: Math.max(1000, Math.min(5000, until - Date.now())) });
        if (value) return value;
      } catch (error) {
        if (closed) throw error;
        last = ` (${error.message})`;
      }
      if (Date.now() > until) throw new Error(`timed out waiting for ${what}${last}`);
      await sleep(100);
    }
  }

  return { evaluate, waitFor, close: () => ws.close() };
}
