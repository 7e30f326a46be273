// The web seat's page: the running nodes as a table or as cards with live
// miniatures (the choice, the filter and the miniatures' size kept in the
// browser's localStorage), a node's screen full size, watched until the sysop
// takes the seat (the sysop's keys, typed or from the buttons) and gives it back,
// and the sign-in form's message. Talks to the server over one WebSocket (/ws);
// the server sends the newest screens as the browser takes them.
'use strict';

(() => {
  if (document.getElementById('login')) {
    if (location.search.indexOf('wrong') >= 0) document.getElementById('wrong').hidden = false;
    return;
  }

  const $ = (id) => document.getElementById(id);
  const cards = new Map();  // node id -> {el, cap, screen}
  const rows = new Map();   // node id -> the table's row
  let nodes = [];           // as the server listed them, sorted
  let listedAt = 0;         // performance.now() of that list (the idle times count on)
  let watching = 0;         // 0: the overview
  let sits = false;
  let big = null;
  let ws = null;
  let phase = true;

  // The sysop's choices, kept in this browser.
  const kept = (name, fallback) => {
    try { return localStorage.getItem('vellomar.' + name) ?? fallback; } catch (e) { return fallback; }
  };
  const keep = (name, value) => { try { localStorage.setItem('vellomar.' + name, value); } catch (e) { /* private */ } };
  let view = kept('view', 'table') === 'cards' ? 'cards' : 'table';
  let onlyCallers = kept('onlyCallers', '0') === '1';
  // The miniatures' glyphs ('small' 8x8, 'vga' 8x16 for 25 rows) and their scale
  // in the screen's pixels (1 or 2).
  const sizes = ['small1', 'vga1', 'small2', 'vga2'];
  let miniSize = sizes.includes(kept('miniSize', '')) ? kept('miniSize', '') : 'small1';

  function send(message) {
    if (ws && ws.readyState === WebSocket.OPEN) ws.send(JSON.stringify(message));
  }

  // By node number as a number (1, 2, ... 10, 11, 100), then two doors on one
  // node by process and socket.
  function byNode(a, b) {
    return a.node - b.node || a.pid - b.pid || (a.socket < b.socket ? -1 : a.socket > b.socket ? 1 : 0) || a.id - b.id;
  }

  // A caller is on the node: the door says its line is up or a local logon, or
  // (a door that says nothing of its line) its status line shows a caller.
  function hasCaller(n) {
    if (n.line) return n.line === 'connected' || n.line === 'local';
    return !!n.handle;
  }

  function duration(s) {
    if (s < 0) return '';
    const two = (v) => String(v).padStart(2, '0');
    const h = Math.floor(s / 3600), m = Math.floor(s / 60) % 60;
    return (h ? h + ':' + two(m) : m) + ':' + two(s % 60);
  }
  function idleNow(n) { return n.idle < 0 ? -1 : n.idle + Math.floor((performance.now() - listedAt) / 1000); }

  const seatWords = { free: '', you: 'you sit here', browser: 'a sysop sits here (browser)',
                      console: 'a sysop sits here (console)' };
  const activityWords = { displaying: 'displaying', prompt: 'at a prompt', chat: 'in chat' };
  const lineWords = { local: 'local', connected: 'remote, connected', waiting: 'remote, waiting' };

  // Two doors on one node number: told apart by their process.
  function twins(n) { return nodes.filter((x) => x.node === n.node).length > 1; }
  function doorText(n) {
    const name = n.door || 'door';
    return n.pid ? name + ' [' + n.pid + ']' : name;
  }

  // The fields of a node, as the table's cells and the card's caption show them.
  function fields(n) {
    return {
      num: 'Node ' + n.node + (twins(n) ? ' (' + n.socket + ')' : ''),
      door: doorText(n),
      handle: n.handle || '—',
      line: lineWords[n.line] || '',
      speed: n.line === 'local' ? '' : n.speed ? n.speed + ' bps' : '',
      left: n.left < 0 ? '' : n.left + ' min left',
      idle: n.idle < 0 ? '' : 'idle ' + duration(idleNow(n)),
      activity: activityWords[n.activity] || '',
      taken: seatWords[n.seat] || '',
    };
  }

  function cardFor(n) {
    let card = cards.get(n.id);
    if (card) return card;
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
    card = { el, cap, screen: miniature(canvas) };
    cards.set(n.id, card);
    return card;
  }

  function miniature(canvas) {
    const scale = Number(miniSize.slice(-1));
    const s = new Vga.Screen(canvas, false, miniSize.slice(0, -1));
    s.onResize = (c) => Vga.fit(c, scale);
    Vga.fit(canvas, scale);
    return s;
  }

  function rowFor(n) {
    let tr = rows.get(n.id);
    if (tr) return tr;
    tr = document.createElement('tr');
    tr.className = 'node-row';
    tr.dataset.id = n.id;
    tr.tabIndex = 0;
    for (const cls of ['num', 'door', 'handle', 'line', 'speed', 'left', 'idle', 'activity', 'taken']) {
      const td = document.createElement('td');
      td.className = cls;
      tr.append(td);
    }
    tr.addEventListener('click', () => open(n.id));
    tr.addEventListener('keydown', (e) => { if (e.key === 'Enter') open(n.id); });
    rows.set(n.id, tr);
    return tr;
  }

  function fill(n) {
    const f = fields(n);
    const tr = rowFor(n);
    for (const td of tr.children) td.textContent = f[td.className];
    tr.dataset.node = n.node;
    tr.dataset.seat = n.seat;
    tr.dataset.pid = n.pid;
    tr.dataset.caller = hasCaller(n) ? '1' : '0';
    const card = cardFor(n);
    card.el.dataset.node = n.node;
    card.el.dataset.seat = n.seat;
    card.el.dataset.pid = n.pid;
    card.el.dataset.caller = tr.dataset.caller;
    card.cap.replaceChildren(...['num', 'handle', 'left', 'idle', 'activity', 'line', 'door', 'taken']
      .filter((k) => f[k]).map((k) => {
        const s = document.createElement('span');
        s.className = k;
        s.textContent = f[k];
        return s;
      }));
  }

  function showNodes() {
    const shown = nodes.filter((n) => !onlyCallers || hasCaller(n));
    $('no-nodes').hidden = nodes.length > 0;
    $('counts').textContent = nodes.length ? shown.length + ' of ' + nodes.length + ' nodes shown' : '';
    const ids = new Set(nodes.map((n) => n.id));
    for (const [id, card] of cards) if (!ids.has(id)) { card.el.remove(); cards.delete(id); }
    for (const [id, tr] of rows) if (!ids.has(id)) { tr.remove(); rows.delete(id); }
    for (const n of nodes) fill(n);
    // In order, only the shown ones in the page.
    $('node-rows').replaceChildren(...shown.map((n) => rows.get(n.id)));
    $('nodes').replaceChildren(...shown.map((n) => cards.get(n.id).el));
    $('node-table').hidden = view !== 'table' || nodes.length === 0;
    $('nodes').hidden = view !== 'cards';
    $('mini-size-label').hidden = view !== 'cards';
    $('as-table').setAttribute('aria-pressed', String(view === 'table'));
    $('as-cards').setAttribute('aria-pressed', String(view === 'cards'));
    $('only-callers').checked = onlyCallers;
    $('mini-size').value = miniSize;
    if (watching) showSeat();
  }

  function showSeat() {
    const n = nodes.find((x) => x.id === watching);
    if (!n) {
      notice('The door on this node has ended.');
      close();
      return;
    }
    const f = fields(n);
    $('node-title').textContent = [f.num, f.door, f.handle, f.line, f.speed, f.left, f.idle, f.activity]
        .filter((t) => t).join(' · ');
    sits = n.seat === 'you';
    $('seat').textContent = sits ? 'You have the seat: your keys go to the door.' :
        n.seat === 'browser' ? 'Watching only: another browser has the seat.' :
        n.seat === 'console' ? 'A sysop is attached with vellomar-console.' : 'Watching only: the seat is free.';
    $('seat').className = sits ? 'you' : 'watch';
    $('sit').hidden = sits || n.seat !== 'free';
    $('stand').hidden = !sits;
    for (const b of $('keys').querySelectorAll('button')) b.disabled = !sits;
  }

  function notice(text) { $('notice').textContent = text; }

  // Opening a node watches it; the seat is taken with its own button.
  function open(id) {
    watching = id;
    sits = false;
    notice('');
    $('overview').hidden = true;
    $('node-view').hidden = false;
    big = new Vga.Screen($('screen'), true, 'vga');
    big.onResize = fitBig;
    fitBig();
    $('screen-text').textContent = '';
    send({ t: 'view', id });
    showNodes();
    $('screen').focus();
  }

  // The node's screen as large as the window lets it be beside (or above) the
  // keys, by whole pixels: 640x400 (25 rows of 8x16, or 50 of 8x8) once, twice, ...
  function fitBig() {
    const c = $('screen');
    const ratio = window.devicePixelRatio || 1;
    const top = $('node-view').getBoundingClientRect().top + window.scrollY;
    const wide = Math.floor((document.documentElement.clientWidth - 28 - 16 - 12 - 330) * ratio / c.width);
    const high = Math.floor((window.innerHeight - top - 80 - 16) * ratio / c.height);
    Vga.fit(c, Math.max(1, Math.min(wide, high)));
  }
  window.addEventListener('resize', () => { if (big) fitBig(); });

  function close() {
    watching = 0;
    sits = false;
    big = null;
    $('node-view').hidden = true;
    $('overview').hidden = false;
    for (const card of cards.values()) {
      card.screen = miniature(card.screen.canvas);
      card.latest = null;
    }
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
    if (!card) return;
    // Cards out of sight keep their newest screen for when they are shown.
    if (view === 'cards') card.screen.draw(f);
    else card.latest = f;
  }

  function message(m) {
    if (m.t === 'nodes') {
      nodes = m.nodes.slice().sort(byNode);
      listedAt = performance.now();
      showNodes();
    } else if (m.t === 'seat') {
      if (m.id === watching && !m.sits && m.text) notice(m.text);
      if (m.id === watching && m.sits) notice('');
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
      // Back after a lost connection: watching again; a seat held is taken again.
      if (watching) { send({ t: 'view', id: watching }); if (sits) send({ t: 'sit' }); }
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

  // The sysop's macros: Shift-F1..F10 are macros 1 to 10, Ctrl-F1..F10 11 to 20.
  for (const [mod, first] of [['shift', 1], ['ctrl', 11]]) {
    for (let i = 1; i <= 10; i++) {
      const b = document.createElement('button');
      b.type = 'button';
      b.dataset.key = 'F' + i;
      b.dataset[mod] = '1';
      b.textContent = (mod === 'shift' ? 'Shift' : 'Ctrl') + '-F' + i;
      b.title = 'Macro ' + (first + i - 1);
      $('macros').append(b);
    }
  }
  for (const b of $('keys').querySelectorAll('button')) {
    b.addEventListener('click', () => {
      if (!sits) { notice('You watch only: take the seat to type.'); return; }
      send({ t: 'key', key: b.dataset.key, alt: b.dataset.alt === '1', ctrl: b.dataset.ctrl === '1',
             shift: b.dataset.shift === '1' });
      $('screen').focus();
    });
  }
  $('back').addEventListener('click', close);
  $('sit').addEventListener('click', () => send({ t: 'sit' }));
  $('stand').addEventListener('click', () => send({ t: 'stand' }));
  $('as-table').addEventListener('click', () => { view = 'table'; keep('view', view); showNodes(); });
  $('as-cards').addEventListener('click', () => {
    view = 'cards';
    keep('view', view);
    showNodes();
    for (const card of cards.values()) if (card.latest) { card.screen.draw(card.latest); card.latest = null; }
  });
  $('only-callers').addEventListener('change', (e) => {
    onlyCallers = e.target.checked;
    keep('onlyCallers', onlyCallers ? '1' : '0');
    showNodes();
  });
  $('mini-size').addEventListener('change', (e) => {
    miniSize = e.target.value;
    keep('miniSize', miniSize);
    for (const card of cards.values()) {
      const f = card.latest || card.screen.frame;
      card.latest = null;
      card.screen = miniature(card.screen.canvas);
      if (f) card.screen.draw(f);
    }
  });

  // Blinking at the VGA's pace, about twice a second; the idle times count on.
  let ticks = 0;
  setInterval(() => {
    phase = !phase;
    if (big) big.tick(phase);
    else if (view === 'cards') for (const card of cards.values()) card.screen.tick(phase);
    if (++ticks % 4 === 0) {
      for (const n of nodes) if (n.idle >= 0) {
        const text = fields(n).idle;
        const tr = rows.get(n.id);
        if (tr) tr.querySelector('.idle').textContent = text;
        const span = cards.get(n.id)?.cap.querySelector('.idle');
        if (span) span.textContent = text;
      }
    }
  }, 267);

  showNodes();
  Vga.load().then(connect);
})();
