// The web seat's page: the overview of the running nodes (a live miniature each),
// a node's screen full size with the seat (the sysop's keys, typed or from the
// buttons), and the sign-in form's message. Talks to the server over one
// WebSocket (/ws); the server sends the newest screens as the browser takes them.
'use strict';

(() => {
  if (document.getElementById('login')) {
    if (location.search.indexOf('wrong') >= 0) document.getElementById('wrong').hidden = false;
    return;
  }

  const $ = (id) => document.getElementById(id);
  const cards = new Map();  // node id -> {el, caption, screen}
  let nodes = [];
  let watching = 0;         // 0: the overview
  let sits = false;
  let big = null;
  let ws = null;
  let phase = true;

  function send(message) {
    if (ws && ws.readyState === WebSocket.OPEN) ws.send(JSON.stringify(message));
  }

  function caption(n) {
    const seat = { free: '', you: 'you sit here', browser: 'a sysop sits here (browser)',
                   console: 'a sysop sits here (console)' }[n.seat] || '';
    const left = n.left < 0 ? '' : n.left + ' min left';
    return [['num', 'Node ' + n.node], ['handle', n.handle || '—'], ['left', left], ['taken', seat]];
  }

  function showNodes() {
    $('no-nodes').hidden = nodes.length > 0;
    const seen = new Set();
    for (const n of nodes) {
      seen.add(n.id);
      let card = cards.get(n.id);
      if (!card) {
        const el = document.createElement('div');
        el.className = 'node-card';
        el.dataset.id = n.id;
        const cap = document.createElement('div');
        cap.className = 'caption';
        const canvas = document.createElement('canvas');
        canvas.width = 640;
        canvas.height = 400;
        el.append(cap, canvas);
        el.addEventListener('click', () => open(n.id));
        $('nodes').append(el);
        card = { el, cap, screen: new Vga.Screen(canvas, false) };
        cards.set(n.id, card);
      }
      card.el.dataset.node = n.node;
      card.el.dataset.seat = n.seat;
      card.cap.replaceChildren(...caption(n).map(([cls, text]) => {
        const s = document.createElement('span');
        s.className = cls;
        s.textContent = text;
        return s;
      }));
    }
    for (const [id, card] of cards) {
      if (!seen.has(id)) {
        card.el.remove();
        cards.delete(id);
      }
    }
    if (watching) {
      const n = nodes.find((x) => x.id === watching);
      if (!n) {
        notice('The door on this node has ended.');
        close();
        return;
      }
      $('node-title').textContent = caption(n).map((p) => p[1]).filter((t) => t).join(' · ');
      sits = n.seat === 'you';
      $('seat').textContent = sits ? 'You have the seat: your keys go to the door.' :
          n.seat === 'browser' ? 'Watching only: another browser has the seat.' :
          n.seat === 'console' ? 'A sysop is attached with vellomar-console.' : 'Watching only: the seat is free.';
      $('seat').className = sits ? 'you' : 'watch';
      $('sit').hidden = sits || n.seat !== 'free';
    }
  }

  function notice(text) { $('notice').textContent = text; }

  function open(id) {
    watching = id;
    sits = false;
    notice('');
    $('overview').hidden = true;
    $('node-view').hidden = false;
    big = new Vga.Screen($('screen'), true);
    $('screen-text').textContent = '';
    send({ t: 'view', id });
    send({ t: 'sit' });
    showNodes();
    $('screen').focus();
  }

  function close() {
    watching = 0;
    sits = false;
    big = null;
    $('node-view').hidden = true;
    $('overview').hidden = false;
    for (const card of cards.values()) card.screen = new Vga.Screen(card.screen.canvas, false);
    send({ t: 'view', id: 0 });
  }

  function frame(buf) {
    const f = Vga.decode(buf);
    if (watching) {
      if (f.id === watching && big) {
        big.draw(f);
        $('screen-text').textContent = big.text();
      }
      return;
    }
    const card = cards.get(f.id);
    if (card) card.screen.draw(f);
  }

  function message(m) {
    if (m.t === 'nodes') {
      nodes = m.nodes;
      showNodes();
    } else if (m.t === 'seat') {
      if (m.id === watching && !m.sits && m.text) notice(m.text);
    } else if (m.t === 'notice') {
      notice(m.text);
    }
  }

  function connect() {
    const url = (location.protocol === 'https:' ? 'wss://' : 'ws://') + location.host + '/ws';
    ws = new WebSocket(url);
    ws.binaryType = 'arraybuffer';
    ws.onopen = () => {
      $('link').textContent = 'live';
      if (watching) { send({ t: 'view', id: watching }); send({ t: 'sit' }); }
    };
    ws.onmessage = (e) => (typeof e.data === 'string' ? message(JSON.parse(e.data)) : frame(e.data));
    ws.onclose = () => {
      $('link').textContent = 'connection lost; trying again…';
      // Signed out or the session ended: back to the sign-in.
      fetch('/', { redirect: 'manual', cache: 'no-store' })
          .then((r) => { if (r.type === 'opaqueredirect') location.href = '/login'; else setTimeout(connect, 1000); })
          .catch(() => setTimeout(connect, 1000));
    };
  }

  // A key as the browser names it, for the door; null for keys the door has no
  // use for (Shift alone, ...).
  const named = new Set(['F1', 'F2', 'F3', 'F4', 'F5', 'F6', 'F7', 'F8', 'F9', 'F10', 'F11', 'F12', 'ArrowUp',
                         'ArrowDown', 'ArrowLeft', 'ArrowRight', 'Home', 'End', 'PageUp', 'PageDown', 'Insert',
                         'Delete', 'Enter', 'Backspace', 'Tab', 'Escape']);
  function keyOf(e) {
    let key = e.key;
    // With Alt or Ctrl, the key's letter or digit as printed on it.
    if ((e.altKey || e.ctrlKey) && /^(Key[A-Z]|Digit[0-9])$/.test(e.code)) key = e.code.slice(-1).toLowerCase();
    if (!named.has(key) && Array.from(key).length !== 1) return null;
    return { t: 'key', key, alt: e.altKey, ctrl: e.ctrlKey, shift: e.shiftKey };
  }

  document.addEventListener('keydown', (e) => {
    if (!watching) return;
    if (e.target.tagName === 'BUTTON' && (e.key === 'Enter' || e.key === ' ')) return;
    const k = keyOf(e);
    if (!k) return;
    e.preventDefault();
    if (!sits) { notice('You watch only: take the seat to type.'); return; }
    send(k);
  });
  for (const b of $('keys').querySelectorAll('button')) {
    b.addEventListener('click', () => {
      if (!sits) { notice('You watch only: take the seat to type.'); return; }
      send({ t: 'key', key: b.dataset.key, alt: b.dataset.alt === '1', ctrl: false, shift: false });
      $('screen').focus();
    });
  }
  $('back').addEventListener('click', close);
  $('sit').addEventListener('click', () => send({ t: 'sit' }));

  // Blinking at the VGA's pace, about twice a second.
  setInterval(() => {
    phase = !phase;
    if (big) big.tick(phase);
    else for (const card of cards.values()) card.screen.tick(phase);
  }, 267);

  Vga.load().then(connect);
})();
