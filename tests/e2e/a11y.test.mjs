// The real window through the desktop accessibility tree (AT-SPI): an assistive tool
// finds the sign-in screen's controls by their names, and the full-size view of a picture
// with its controls inside it. The program runs in a D-Bus session of its own, with the
// accessibility bus started on demand.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { environment, makeHome, PROGRAM, sessionBus, signInAndGenerate, startDisplay, startService } from './harness.mjs';

// Walks every application on the accessibility desktop until each wanted (role, name)
// is found or the time is up; prints what it found as JSON. A wanted entry with `within`
// counts only inside a node of that name (a dialog, say).
const FIND = String.raw`
import gi, json, sys, time
gi.require_version('Atspi', '2.0')
from gi.repository import Atspi

wanted, seconds = json.loads(sys.argv[1]), float(sys.argv[2])

def walk(node, found, app, ancestors=(), depth=0):
    if node is None or depth > 80:
        return
    try:
        name, role = node.get_name(), node.get_role_name()
        count = node.get_child_count()
    except Exception:
        return
    for want in wanted:
        inside = 'within' not in want or want['within'] in ancestors
        if want['name'] == name and role in want['roles'] and want['name'] not in found and inside:
            found[want['name']] = {'role': role, 'app': app}
    for i in range(count):
        try:
            walk(node.get_child_at_index(i), found, app, ancestors + (name,), depth + 1)
        except Exception:
            pass

deadline = time.time() + seconds
found, apps = {}, []
while time.time() < deadline:
    found, apps = {}, []
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None:
            apps.append(app.get_name())
            walk(app, found, app.get_name())
    if len(found) == len(wanted):
        break
    time.sleep(0.5)
print(json.dumps({'found': found, 'apps': apps}))
`;

function runWithAccessibility({ display, home, runtime }, wanted, seconds) {
  // The accessibility bus is started (activated through the session bus) before the
  // program: a program that asks for it while it is still starting, as happens on a busy
  // machine, goes without accessibility for its whole run.
  const inner = [
    'dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null 2>&1;',
    '"$VELUMO_PROGRAM" >/dev/null 2>&1 & program=$!;',
    '/usr/bin/python3 -c "$FIND" "$WANTED" "$SECONDS_LEFT"; status=$?;',
    'kill "$program" 2>/dev/null; wait "$program" 2>/dev/null; exit $status',
  ].join(' ');
  // No NO_AT_BRIDGE here: the accessibility bridge is what this test needs.
  const env = {
    PATH: process.env.PATH,
    HOME: home,
    XDG_RUNTIME_DIR: runtime,
    DISPLAY: display,
    LANG: 'C.UTF-8',
    VELUMO_PROGRAM: PROGRAM,
    FIND,
    WANTED: JSON.stringify(wanted),
    SECONDS_LEFT: String(seconds),
  };
  const child = spawn('dbus-run-session', ['--', 'bash', '-c', inner], { env, stdio: ['ignore', 'pipe', 'pipe'], detached: true });
  let out = '';
  let err = '';
  child.stdout.on('data', (d) => (out += d));
  child.stderr.on('data', (d) => (err += d));
  const killer = setTimeout(() => {
    try { process.kill(-child.pid, 'SIGKILL'); } catch { /* gone */ }
  }, (seconds + 30) * 1000);
  return new Promise((resolve) =>
    child.on('exit', (code) => {
      clearTimeout(killer);
      resolve({ code, out, err });
    }),
  );
}

test('the sign-in button and the labelled fields are found by name in the accessibility tree', async () => {
  const display = await startDisplay();
  const home = makeHome();
  try {
    const wanted = [
      { name: 'Přihlásit se', roles: ['push button', 'button'] },
      { name: 'Uživatel / e-mail', roles: ['entry', 'text'] },
      { name: 'Heslo', roles: ['password text', 'entry', 'text'] },
    ];
    const walk = async () => {
      const run = await runWithAccessibility({ display: display.display, home: home.home, runtime: home.runtime }, wanted, 40);
      const line = run.out.trim().split('\n').pop();
      assert.ok(line?.startsWith('{'), `no answer from the accessibility walker: ${run.err.slice(-2000)}`);
      return JSON.parse(line);
    };
    // On a loaded machine the accessibility registry of a fresh session has, rarely, shown
    // no application at all for the whole wait; a second session is then tried. A program
    // that is there but unnamed fails at once.
    let result = await walk();
    if (result.apps.length === 0) result = await walk();
    const { found, apps } = result;
    assert.deepEqual(Object.keys(found).sort(), wanted.map((w) => w.name).sort(), `found ${JSON.stringify(found)} in ${apps.join(', ')}`);
    // The application is named by its id in the tree, as on the display server.
    assert.equal(found['Přihlásit se'].app, 'cz.qov.velumo');
  } finally {
    display.stop();
    home.remove();
  }
});

// The walker against a running program: on the session bus of its WebDriver session.
function walkSession(env, wanted, seconds) {
  const child = spawn('/usr/bin/python3', ['-c', FIND, JSON.stringify(wanted), String(seconds)], {
    env: { PATH: process.env.PATH, HOME: env.home, DISPLAY: env.display, DBUS_SESSION_BUS_ADDRESS: sessionBus(env.home) },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let out = '';
  let err = '';
  child.stdout.on('data', (d) => (out += d));
  child.stderr.on('data', (d) => (err += d));
  const killer = setTimeout(() => child.kill('SIGKILL'), (seconds + 30) * 1000);
  return new Promise((resolve) => child.on('exit', () => {
    clearTimeout(killer);
    const line = out.trim().split('\n').pop();
    resolve(line?.startsWith('{') ? JSON.parse(line) : { error: err.slice(-2000) });
  }));
}

test('the full-size view is a named dialog holding the named picture and its controls', async () => {
  const service = await startService();
  const env = await environment({ accessibility: true });
  try {
    const page = await env.start();
    const prompt = 'Maják v bouři';
    await signInAndGenerate(page, prompt);
    // Enter on the focused picture opens the view, as a keyboard user does.
    await page.run(() => document.getElementById('result-image').focus());
    await page.run(() => document.getElementById('result-image').dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true })));
    await page.waitFor(() => !document.getElementById('viewer').classList.contains('hidden'), { what: 'the full-size view' });

    const dialog = 'Obrázek v plné velikosti';
    const wanted = [
      { name: dialog, roles: ['dialog'] },
      { name: `Vygenerovaný obrázek: ${prompt}`, roles: ['image'], within: dialog },
      ...['Přizpůsobit', '1:1', 'Zavřít'].map((name) => ({ name, roles: ['push button', 'button'], within: dialog })),
    ];
    const result = await walkSession(env, wanted, 40);
    assert.ok(result.found, `no answer from the accessibility walker: ${result.error}`);
    assert.deepEqual(Object.keys(result.found).sort(), wanted.map((w) => w.name).sort(),
      `found ${JSON.stringify(result.found)} in ${result.apps.join(', ')}`);
    assert.equal(result.found[dialog].app, 'cz.qov.velumo');
  } finally {
    await env.stop();
    service.stop();
  }
});
