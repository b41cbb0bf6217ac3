// A minimal X11 protocol client over the display's Unix socket, for what no
// installed tool does under Xvfb without a window manager: a window manager's
// close (WM_DELETE_WINDOW) and a file drag from another program (XDND).
//
//   const x = await XConnection.open(':5');
//   await x.internAtom('WM_PROTOCOLS'); x.createWindow(); x.sendClientMessage(...);
//   await x.nextEvent((e) => e.code === 33, 5000); await x.sync(); x.close();
import { createConnection } from 'node:net';

const CLIENT_MESSAGE = 33;
const SELECTION_REQUEST = 30;

export class XConnection {
  static async open(display, timeoutMs = 10000) {
    const number = display.replace(/^.*:/, '').replace(/\..*$/, '');
    const x = new XConnection(createConnection(`/tmp/.X11-unix/X${number}`), timeoutMs);
    await x.setup();
    return x;
  }

  constructor(socket, timeoutMs) {
    this.socket = socket;
    this.timeoutMs = timeoutMs;
    this.buffer = Buffer.alloc(0);
    this.sequence = 0;
    this.pending = new Map();   // sequence -> { resolve, reject }
    this.events = [];
    this.eventWaiters = [];
    this.failure = null;
    socket.on('data', (d) => { this.buffer = Buffer.concat([this.buffer, d]); this.pump(); });
    socket.on('error', (e) => this.fail(e));
    socket.on('close', () => this.fail(new Error('X connection closed')));
  }

  fail(error) {
    if (this.failure) return;
    this.failure = error;
    for (const p of this.pending.values()) p.reject(error);
    this.pending.clear();
    for (const w of this.eventWaiters) w.reject(error);
    this.eventWaiters = [];
    if (this.setupWaiter) this.setupWaiter.reject(error);
  }

  async setup() {
    await new Promise((resolve, reject) => {
      this.socket.once('connect', resolve);
      this.socket.once('error', reject);
    });
    const request = Buffer.alloc(12);
    request.write('l', 0);               // little-endian
    request.writeUInt16LE(11, 2);        // protocol 11.0, no authorisation
    const reply = await new Promise((resolve, reject) => {
      this.setupWaiter = { resolve, reject };
      this.socket.write(request);
      this.pump();
    });
    this.setupWaiter = null;
    if (reply[0] !== 1) throw new Error('the X server refused the connection');
    this.idBase = reply.readUInt32LE(12);
    this.nextId = 1;
    const vendorLength = reply.readUInt16LE(24);
    const formats = reply[29];
    const screen = 40 + Math.ceil(vendorLength / 4) * 4 + 8 * formats;
    this.root = reply.readUInt32LE(screen);
  }

  pump() {
    if (this.setupWaiter) {
      if (this.buffer.length < 8) return;
      const length = 8 + this.buffer.readUInt16LE(6) * 4;
      if (this.buffer.length < length) return;
      const reply = this.buffer.subarray(0, length);
      this.buffer = this.buffer.subarray(length);
      this.setupWaiter.resolve(reply);
      return;
    }
    while (this.buffer.length >= 32) {
      const kind = this.buffer[0];
      const length = kind === 1 ? 32 + this.buffer.readUInt32LE(4) * 4 : 32;
      if (this.buffer.length < length) return;
      const packet = Buffer.from(this.buffer.subarray(0, length));
      this.buffer = this.buffer.subarray(length);
      const sequence = packet.readUInt16LE(2);
      if (kind === 0 || kind === 1) {
        const waiter = this.pending.get(sequence);
        if (!waiter) {
          // An error of a request without a reply; the next sync() reports it.
          if (kind === 0) this.lastError = new Error(`X error ${packet[1]} (request ${packet[10]})`);
          continue;
        }
        this.pending.delete(sequence);
        if (kind === 0) waiter.reject(new Error(`X error ${packet[1]} (request ${packet[10]})`));
        else waiter.resolve(packet);
      } else {
        this.events.push(parseEvent(packet));
        this.wakeEventWaiters();
      }
    }
  }

  wakeEventWaiters() {
    for (const waiter of [...this.eventWaiters]) {
      const index = this.events.findIndex(waiter.match);
      if (index < 0) continue;
      const [event] = this.events.splice(index, 1);
      this.eventWaiters.splice(this.eventWaiters.indexOf(waiter), 1);
      waiter.resolve(event);
    }
  }

  // Sends one request; with `reply`, resolves with the reply packet.
  send(opcode, data, byte1 = 0, reply = false) {
    if (this.failure) return Promise.reject(this.failure);
    const body = Buffer.alloc(Math.ceil(data.length / 4) * 4);
    data.copy(body);
    const head = Buffer.alloc(4);
    head[0] = opcode;
    head[1] = byte1;
    head.writeUInt16LE(1 + body.length / 4, 2);
    this.sequence = (this.sequence + 1) & 0xffff;
    const sequence = this.sequence;
    this.socket.write(Buffer.concat([head, body]));
    if (!reply) return Promise.resolve();
    return this.withTimeout(new Promise((resolve, reject) => this.pending.set(sequence, { resolve, reject })));
  }

  withTimeout(promise, ms = this.timeoutMs) {
    let timer;
    return Promise.race([
      promise,
      new Promise((_, reject) => { timer = setTimeout(() => reject(new Error(`X request timed out after ${ms} ms`)), ms); }),
    ]).finally(() => clearTimeout(timer));
  }

  // A round trip: every request sent before it has been handled.
  async sync() {
    await this.send(43, Buffer.alloc(0), 0, true);   // GetInputFocus
    if (this.lastError) throw this.lastError;
  }

  async internAtom(name) {
    const data = Buffer.alloc(4 + name.length);
    data.writeUInt16LE(name.length, 0);
    data.write(name, 4, 'latin1');
    const reply = await this.send(16, data, 0, true);
    return reply.readUInt32LE(8);
  }

  async atoms(names) {
    const out = {};
    for (const name of names) out[name] = await this.internAtom(name);
    return out;
  }

  // An input-only window of our own (a drag source needs one).
  createWindow() {
    const id = this.idBase | this.nextId++;
    const data = Buffer.alloc(28);
    data.writeUInt32LE(id, 0);
    data.writeUInt32LE(this.root, 4);
    data.writeInt16LE(0, 8);
    data.writeInt16LE(0, 10);
    data.writeUInt16LE(1, 12);
    data.writeUInt16LE(1, 14);
    data.writeUInt16LE(0, 16);    // border
    data.writeUInt16LE(2, 18);    // InputOnly
    data.writeUInt32LE(0, 20);    // visual: CopyFromParent
    data.writeUInt32LE(0, 24);    // no attributes
    this.send(1, data, 0);        // CreateWindow, depth CopyFromParent
    return id;
  }

  setSelectionOwner(window, selection) {
    const data = Buffer.alloc(12);
    data.writeUInt32LE(window, 0);
    data.writeUInt32LE(selection, 4);
    data.writeUInt32LE(0, 8);
    return this.send(22, data);
  }

  changeProperty(window, property, type, bytes) {
    const data = Buffer.alloc(20 + bytes.length);
    data.writeUInt32LE(window, 0);
    data.writeUInt32LE(property, 4);
    data.writeUInt32LE(type, 8);
    data[12] = 8;                 // format
    data.writeUInt32LE(bytes.length, 16);
    bytes.copy(data, 20);
    return this.send(18, data, 0); // ChangeProperty, mode Replace
  }

  // SendEvent of a 32-byte event to `destination`, no mask: to its creator.
  sendEvent(destination, event) {
    const data = Buffer.alloc(40);
    data.writeUInt32LE(destination, 0);
    data.writeUInt32LE(0, 4);
    event.copy(data, 8);
    return this.send(25, data, 0);
  }

  sendClientMessage(destination, window, type, longs) {
    const event = Buffer.alloc(32);
    event[0] = CLIENT_MESSAGE;
    event[1] = 32;
    event.writeUInt32LE(window, 4);
    event.writeUInt32LE(type, 8);
    longs.forEach((value, i) => event.writeUInt32LE(value >>> 0, 12 + 4 * i));
    return this.sendEvent(destination, event);
  }

  // Answers a SelectionRequest with `bytes` of the requested target.
  answerSelection(request, bytes) {
    const { requestor, selection, target, property, time } = request;
    if (bytes) this.changeProperty(requestor, property, target, bytes);
    const event = Buffer.alloc(32);
    event[0] = 31;                // SelectionNotify
    event.writeUInt32LE(time, 4);
    event.writeUInt32LE(requestor, 8);
    event.writeUInt32LE(selection, 12);
    event.writeUInt32LE(target, 16);
    event.writeUInt32LE(bytes ? property : 0, 20);
    return this.sendEvent(requestor, event);
  }

  // The next event that `match` accepts (earlier ones stay queued), or null
  // after `ms`.
  nextEvent(match, ms = this.timeoutMs) {
    const index = this.events.findIndex(match);
    if (index >= 0) return Promise.resolve(this.events.splice(index, 1)[0]);
    if (this.failure) return Promise.reject(this.failure);
    return new Promise((resolve, reject) => {
      const waiter = { match, resolve, reject };
      this.eventWaiters.push(waiter);
      setTimeout(() => {
        const i = this.eventWaiters.indexOf(waiter);
        if (i >= 0) { this.eventWaiters.splice(i, 1); resolve(null); }
      }, ms);
    });
  }

  takeEvents(match) {
    const taken = this.events.filter(match);
    this.events = this.events.filter((e) => !match(e));
    return taken;
  }

  close() {
    this.failure = this.failure || new Error('closed');
    this.socket.destroy();
  }
}

function parseEvent(packet) {
  const code = packet[0] & 0x7f;
  const event = { code, raw: packet };
  if (code === CLIENT_MESSAGE) {
    event.window = packet.readUInt32LE(4);
    event.type = packet.readUInt32LE(8);
    event.longs = [0, 1, 2, 3, 4].map((i) => packet.readUInt32LE(12 + 4 * i));
  } else if (code === SELECTION_REQUEST) {
    event.time = packet.readUInt32LE(4);
    event.owner = packet.readUInt32LE(8);
    event.requestor = packet.readUInt32LE(12);
    event.selection = packet.readUInt32LE(16);
    event.target = packet.readUInt32LE(20);
    event.property = packet.readUInt32LE(24);
  }
  return event;
}

export const EVENT = { CLIENT_MESSAGE, SELECTION_REQUEST };
