// A real Japanese input method for window tests: IBus with Mozc, on a session
// bus of its own, for an unprivileged user made for the tests (Mozc's server
// exits at once when run as root, and an IBus bus serves only its own user).
//
//   import { startIbus } from './lib/ibus.mjs';
//
//   const ime = await startIbus({ display });   // { skip } when the machine cannot run it, else:
//     ime.user          // { name, uid, gid }: run the program as this user (openSession's `user`)
//     ime.profile       // a profile (like makeProfile's) owned by that user, Mozc on at launch
//     ime.env           // GTK_IM_MODULE, XMODIFIERS, DBUS_SESSION_BUS_ADDRESS, IBUS_ADDRESS
//     await ime.stop()  // ends IBus and the bus, removes the profile
//
// Romaji typed with xdotool then composes in the program's window; Space
// converts, Enter commits, Escape cancels.
import { spawn, execFile } from 'node:child_process';
import { chown, mkdir, writeFile, readdir, lstat } from 'node:fs/promises';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { makeProfile, sleep } from './harness.mjs';

const USER = 'velnor-ime';
const PACKAGES = 'ibus, ibus-mozc and ibus-gtk3 (scripts/setup installs them)';
const MOZC_ENGINE = '/usr/lib/ibus-mozc/ibus-engine-mozc';

function run(command, args, options = {}) {
  return new Promise((resolve) => {
    execFile(command, args, { timeout: 10000, ...options }, (error, stdout, stderr) => {
      resolve({ code: error ? (error.code ?? 1) : 0, stdout: String(stdout), stderr: String(stderr) });
    });
  });
}

async function ensureUser() {
  let r = await run('id', ['-u', USER]);
  if (r.code !== 0) {
    r = await run('useradd', ['--system', '--no-create-home', '--shell', '/usr/sbin/nologin', USER]);
    // another test may have made it meanwhile
    if (r.code !== 0 && (await run('id', ['-u', USER])).code !== 0) return { error: `useradd ${USER}: ${r.stderr.trim()}` };
  }
  const uid = Number((await run('id', ['-u', USER])).stdout);
  const gid = Number((await run('id', ['-g', USER])).stdout);
  return { name: USER, uid, gid };
}

async function chownTree(dir, uid, gid) {
  await chown(dir, uid, gid);
  for (const entry of await readdir(dir)) {
    const p = path.join(dir, entry);
    if ((await lstat(p)).isDirectory()) await chownTree(p, uid, gid);
    else await chown(p, uid, gid);
  }
}

// Why this machine cannot run it, or null.
async function whyNot() {
  if (process.getuid?.() !== 0) return 'making the input method\'s user needs root';
  for (const tool of ['ibus-daemon', 'ibus', 'dbus-daemon']) {
    if ((await run('sh', ['-c', `command -v ${tool}`])).code !== 0) return `${tool} is missing: install ${PACKAGES}`;
  }
  if (!existsSync(MOZC_ENGINE)) return `Mozc's engine is missing: install ${PACKAGES}`;
  return null;
}

// A child of the test run as the user, in a process group of its own.
function spawnAs(user, env, command, args) {
  const child = spawn(command, args, {
    uid: user.uid, gid: user.gid, env, detached: true, stdio: ['ignore', 'pipe', 'pipe'],
  });
  let log = '';
  child.stdout.on('data', (d) => { log += d; });
  child.stderr.on('data', (d) => { log += d; });
  child.on('error', (e) => { log += String(e); });
  return { child, log: () => log };
}

function end(child) {
  if (!child || child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
  const ended = new Promise((r) => child.once('exit', r));
  try { process.kill(-child.pid, 'SIGTERM'); } catch { /* gone */ }
  const timer = setTimeout(() => { try { process.kill(-child.pid, 'SIGKILL'); } catch { /* gone */ } }, 3000);
  return ended.finally(() => clearTimeout(timer));
}

export async function startIbus({ display, timeoutMs = 30000 } = {}) {
  const reason = await whyNot();
  if (reason) return { skip: reason };
  const user = await ensureUser();
  if (user.error) return { skip: user.error };

  const profile = await makeProfile();
  // Mozc starts in direct input unless told otherwise
  const mozc = path.join(profile.env.XDG_CONFIG_HOME, 'mozc');
  await mkdir(mozc, { recursive: true });
  await writeFile(path.join(mozc, 'ibus_config.textproto'), [
    'engines {', '  name : "mozc-jp"', '  longname : "Mozc"', '  layout : "default"', '  layout_variant : ""',
    '  layout_option : ""', '  rank : 80', '}', 'active_on_launch: True', '',
  ].join('\n'));
  await chownTree(profile.root, user.uid, user.gid);

  const base = {
    PATH: process.env.PATH, LANG: 'C.UTF-8', DISPLAY: display, USER: user.name, LOGNAME: user.name,
    ...profile.env, NO_AT_BRIDGE: '1', GTK_A11Y: 'none',
  };
  const children = [];
  const stop = async () => {
    for (const c of children.reverse()) await end(c);
    await profile.cleanup();
  };
  try {
    const bus = spawnAs(user, base, 'dbus-daemon', ['--session', '--nofork', '--print-address=1']);
    children.push(bus.child);
    const deadline = Date.now() + timeoutMs;
    let address = '';
    while (!(address = bus.log().split('\n')[0].trim()).startsWith('unix:') || !bus.log().includes('\n')) {
      if (bus.child.exitCode !== null || Date.now() > deadline) throw new Error(`the session bus did not start: ${bus.log()}`);
      await sleep(50);
    }
    const env = { ...base, DBUS_SESSION_BUS_ADDRESS: address };
    const daemon = spawnAs(user, env, 'ibus-daemon', ['--xim', '--replace', '--panel', 'disable']);
    children.push(daemon.child);
    const asUser = (args) => run('ibus', args, { uid: user.uid, gid: user.gid, env });
    let ibusAddress = '';
    for (;;) {
      const r = await asUser(['address']);
      ibusAddress = r.stdout.trim();
      if (r.code === 0 && ibusAddress && !/^\(null\)$/.test(ibusAddress)) break;
      if (daemon.child.exitCode !== null || Date.now() > deadline) throw new Error(`ibus-daemon did not answer: ${daemon.log()} ${r.stderr}`);
      await sleep(100);
    }
    for (;;) {
      await asUser(['engine', 'mozc-jp']);
      const r = await asUser(['engine']);
      if (r.stdout.trim() === 'mozc-jp') break;
      if (Date.now() > deadline) throw new Error(`the Mozc engine did not start: ${r.stdout} ${r.stderr} ${daemon.log()}`);
      await sleep(200);
    }
    return {
      user,
      profile,
      env: { GTK_IM_MODULE: 'ibus', XMODIFIERS: '@im=ibus', DBUS_SESSION_BUS_ADDRESS: address, IBUS_ADDRESS: ibusAddress },
      stop,
    };
  } catch (error) {
    await stop();
    throw error;
  }
}
