// The bridge to the native host. The page API object is looked up afresh for
// every operation: present means the page runs in the program's window (host
// mode), absent means a plain browser (browser mode).

export function getInvoke() {
  let api;
  try {
    api = globalThis.__VELNOR__;
  } catch {
    return null;
  }
  if (!api || typeof api.invoke !== 'function') return null;
  return (name, args) => api.invoke(name, args);
}
