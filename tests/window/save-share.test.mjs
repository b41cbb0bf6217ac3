// A school share in the real window: a document the user may write (0666) in
// a folder where the user may create nothing (0555), saved by the program run
// as an unprivileged user made for the test. The save writes it in place and
// leaves nothing behind, beside it or in the user's data folder.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { chmodSync, mkdirSync, readFileSync, readdirSync, statSync, utimesSync, watch, writeFileSync, existsSync } from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';
import * as h from './lib/harness.mjs';
import { blackPng } from './lib/png.mjs';

const Encoding = createRequire(import.meta.url)('encoding-japanese');
const sjis = (text) => Buffer.from(Encoding.convert(Encoding.stringToCode(text), { to: 'SJIS', from: 'UNICODE' }));
const IDENTIFIER = 'com.dorvik.velnor.markdownview';
const isRoot = process.getuid?.() === 0;

let x;
before(async () => { x = await h.startXvfb(); });
after(async () => { await x?.stop(); });

test('a 666 document in a 555 folder is saved in place, its copy kept in the data folder meanwhile', { skip: !isRoot && 'needs root to make a user' }, async () => {
  const user = `velnor-share-${process.pid}`;
  execFileSync('useradd', ['--system', '--no-create-home', '--shell', '/usr/sbin/nologin', user]);
  const profile = await h.makeProfile();
  try {
    const uid = execFileSync('id', ['-u', user], { encoding: 'utf8' }).trim();
    const gid = execFileSync('id', ['-g', user], { encoding: 'utf8' }).trim();
    execFileSync('chown', ['-R', `${uid}:${gid}`, profile.root]);
    // the share: root's folder, readable by all, writable by none but root
    const share = path.join(profile.root, 'share');
    mkdirSync(share);
    const doc = path.join(share, 'worksheet.md');
    const content = sjis('# 学年だより\r\n\r\n![](pic.png)\r\n');
    writeFileSync(doc, content);
    chmodSync(doc, 0o666);
    const pic = path.join(share, 'pic.png');
    writeFileSync(pic, blackPng(4, 4));
    utimesSync(pic, 1000, 2000);
    chmodSync(share, 0o555);
    const inode = statSync(doc).ino;

    // what appears in the data folder's backups while the program runs
    // The mirror of the share's folder is made beforehand and watched alone:
    // a recursive watch adds folders the program makes only after they
    // appear, and can miss a copy that lives a few milliseconds in them.
    const backups = path.join(profile.dataHome, IDENTIFIER, 'backups');
    const mirror = path.join(backups, share.slice(1));
    mkdirSync(mirror, { recursive: true });
    execFileSync('chown', ['-R', `${uid}:${gid}`, path.join(profile.dataHome, IDENTIFIER)]);
    const seen = [];
    const watcher = watch(mirror, (_, name) => { if (name) seen.push(String(name)); });
    watcher.on('error', () => {}); // the program removes the emptied mirror

    const prog = await h.startProgram({
      display: x.display, profile, binary: '/usr/bin/setpriv',
      args: ['--reuid', uid, '--regid', gid, '--clear-groups', h.PROGRAM, doc],
    });
    try {
      const main = await prog.windowId();
      assert.ok(main, 'the program window appears');
      await h.waitUntil(() => statSync(pic).atimeMs > 1000 * 1000, 'the page to draw the document');
      utimesSync(doc, 1000, 2000);
      for (let attempt = 0; attempt < 5 && statSync(doc).mtimeMs <= 2000 * 1000; attempt += 1) {
        await h.xtool(x.display, 'xdotool', ['windowfocus', '--sync', String(main)]);
        await h.xtool(x.display, 'xdotool', ['key', '--clearmodifiers', 'ctrl+s']);
        const deadline = Date.now() + 4000;
        while (statSync(doc).mtimeMs <= 2000 * 1000 && Date.now() < deadline) await h.sleep(100);
      }
      assert.ok(statSync(doc).mtimeMs > 2000 * 1000, 'the save began writing the document');
      // the copy was made under the share's path in the data folder; it and
      // its emptied folders go only once the document is whole on disk, so
      // their going is the save's end
      await h.waitUntil(() => seen.includes('worksheet.md.velnor-backup'), 'the copy to have been seen');
      await h.waitUntil(() => !existsSync(path.join(mirror, 'worksheet.md.velnor-backup'))
        && readdirSync(backups).length === 0, 'the copy and its folders in the data folder to be removed');
      // written in place: the same file, the same bytes, nothing beside it
      assert.equal(statSync(doc).ino, inode);
      assert.deepEqual(readFileSync(doc), content);
      assert.deepEqual(readdirSync(share).sort(), ['pic.png', 'worksheet.md']);
    } finally {
      watcher.close();
      await prog.kill();
    }
  } finally {
    execFileSync('chmod', ['-R', 'u+w', profile.root]);
    await profile.cleanup();
    execFileSync('userdel', [user]);
  }
});
