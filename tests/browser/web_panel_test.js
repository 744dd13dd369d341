// panelhost run's web panel in a real browser: Debian's chromium, headless,
// driven by playwright-core (never a downloaded browser). Starts
// `panelhost run --web 127.0.0.1:0 --stay` with a pipe for its input, reads
// the address and the token it prints, and on the page:
//   - clicks Transmit: the tally says ON AIR and REC in red and the flag
//     "OK · recording"; the timeline, inline, draws transmit and record in
//     the same red and its hover texts are in the page;
//   - a POST without the token is refused (403) and changes nothing;
//   - eight tabs on the run: an action in the last is answered within 1 s;
//   - at a phone's width the tally and the overview are in the first
//     screen, and the timeline scrolls sideways at a readable size;
//   - injects "stuck in preview" from the fault form, goes to rehearse and
//     transmits again: after the record retries the flag shows 4 or 2, and
//     the video lamp says what the code says;
//   - the automatic destroyed at the console: its card is greyed and says
//     since when it is not live;
//   - with twenty slow clients connected, quit ends the run within 2 s, and
//     the page greys what it shows and says since when it is not live;
//   - the run is restarted on the same port: the page reconnects by itself,
//     takes up the new run's page (its new token) and acts on it;
//   - a facility of 20 automatics: the overview lists them all in the first
//     screen, the failing one first, each row a link to its card.
// Screenshots go to the artefacts folder; with UPDATE_DOCS_SCREENSHOT=1 the
// recording panel at desktop and at phone width are also saved as the
// README's pictures (DOCS_PNG and DOCS_PNG with -phone before .png).
//
//   node web_panel_test.js PANELHOST ARTEFACTS_DIR [DOCS_PNG]
'use strict'

const assert = require('node:assert/strict')
const { spawn } = require('node:child_process')
const net = require('node:net')
const fs = require('node:fs')
const os = require('node:os')
const path = require('node:path')
const readline = require('node:readline')

const modules = path.join(__dirname, 'node_modules')
if (!fs.existsSync(path.join(modules, 'playwright-core', 'package.json'))) {
  console.error(`FAIL: ${modules} does not hold playwright-core; ` +
    'run scripts/install-deps.sh (it runs npm ci in tests/browser)')
  process.exit(1)
}
const { chromium } = require('playwright-core')

const [panelhostPath, artefacts, docsPng] = process.argv.slice(2)
if (!panelhostPath || !fs.existsSync(panelhostPath) || !artefacts) {
  console.error('usage: node web_panel_test.js PANELHOST ARTEFACTS_DIR [DOCS_PNG]')
  process.exit(1)
}
fs.mkdirSync(artefacts, { recursive: true })

// Debian's chromium: CHROMIUM_PATH, else `chromium` on PATH.
function chromiumPath () {
  if (process.env.CHROMIUM_PATH) return process.env.CHROMIUM_PATH
  for (const folder of (process.env.PATH || '').split(path.delimiter)) {
    const candidate = path.join(folder, 'chromium')
    if (folder && fs.existsSync(candidate)) return candidate
  }
  return null
}

const STEP_MS = 10000        // a page update is due within 200 ms; this is the generous limit
const RETRIES_MS = 30000     // the record retries take about 10.5 s
const RED = 'rgb(207, 34, 46)'    // on air, recording (#cf222e), on the page and in the timeline
const GREEN = 'rgb(26, 127, 55)'  // status OK (#1a7f37)

// One panelhost run: its output kept, its address and token once printed.
class Run {
  constructor (address, extra = []) {
    this.output = []
    this.exited = new Promise((resolve) => {
      this.child = spawn(panelhostPath, ['run', '--web', address, '--stay', ...extra], {
        stdio: ['pipe', 'pipe', 'pipe'],
        env: { ...process.env, NO_COLOR: '1' }
      })
      this.child.on('exit', (code, signal) => resolve({ code, signal }))
    })
    this.child.stderr.on('data', (data) => this.output.push(`stderr: ${data}`))
    this.ready = new Promise((resolve, reject) => {
      const lines = readline.createInterface({ input: this.child.stdout })
      lines.on('line', (line) => {
        this.output.push(line)
        const found = /^Web panel: (http:\/\/\S+) \(token ([0-9a-f]{32})\)$/.exec(line)
        if (found) resolve({ url: found[1], token: found[2] })
      })
      this.exited.then(({ code }) => reject(new Error(`panelhost ended (${code}) before its web panel was up`)))
    })
  }

  async quit (ms = STEP_MS) {
    this.child.stdin.end('quit\n')
    const { code, signal } = await within('panelhost to end after quit', this.exited, ms)
    assert.equal(code, 0, `panelhost ended with ${code} (${signal})`)
  }

  tail () { return this.output.slice(-40).join('\n') }
}

function within (what, promise, ms = STEP_MS) {
  let timer
  const timeout = new Promise((resolve, reject) => {
    timer = setTimeout(() => reject(new Error(`${what}: not within ${ms} ms`)), ms)
  })
  return Promise.race([promise, timeout]).finally(() => clearTimeout(timer))
}

// Waits until the automatic's panel on the page satisfies `test`, reading
// it as the operator sees it.
async function until (page, what, test, ms = STEP_MS) {
  try {
    await page.waitForFunction(test, null, { timeout: ms, polling: 50 })
  } catch (error) {
    throw new Error(`${what}: not within ${ms} ms (${error.message.split('\n')[0]})`)
  }
}

// Polls `check` (run in node, may read the page) until it holds; a page
// that is navigating meanwhile only delays the answer.
async function eventually (what, check, ms = STEP_MS) {
  const deadline = Date.now() + ms
  for (;;) {
    try {
      if (await check()) return
    } catch (error) {
      // The page is between two documents.
    }
    if (Date.now() > deadline) throw new Error(`${what}: not within ${ms} ms`)
    await new Promise((resolve) => setTimeout(resolve, 50))
  }
}

const panel = '#automatics [data-automatic="studio1_rot"]'

// Clients that send a request's headers a line every 3 s and never finish.
function slowClients (port, count) {
  const sockets = []
  for (let i = 0; i < count; ++i) {
    const socket = net.connect(Number(port), '127.0.0.1', () => {
      socket.write(`GET / HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\n`)
    })
    socket.on('error', () => {})
    const timer = setInterval(() => socket.write('X-Slow: 1\r\n'), 3000)
    socket.on('close', () => clearInterval(timer))
    sockets.push(socket)
  }
  return () => sockets.forEach((socket) => socket.destroy())
}

// A facility of `count` automatics, each with its own recorder, studio and
// error outputs, made from the example facility's other files.
function facilityOf (count, exampleDir) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'deckcue-facility-'))
  fs.cpSync(exampleDir, dir, { recursive: true })
  let xml = '<?xml version="1.0"?>\n<instances>\n'
  for (let i = 1; i <= count; ++i) {
    xml += `  <instance id="studio${i}_rot" composite="yes">
    <group id="Hyperdeck" instance="hyperdeck_${i}"/>
    <group id="RehTxStat" instance="studio${i}_txstat"/>
    <group id="ErrorStat" instance="rot${i}_error_flag"/>
    <group id="ErrorMsg" instance="rot${i}_error_msg"/>
  </instance>
  <instance id="hyperdeck_${i}" device="${100 + i}" offset="0"/>
  <instance id="studio${i}_txstat" device="201" offset="${10 + i}"/>
  <instance id="rot${i}_error_flag" device="${300 + i}" offset="1"/>
  <instance id="rot${i}_error_msg" device="${300 + i}" offset="2"/>
`
  }
  fs.writeFileSync(path.join(dir, 'config', 'instances.xml'), xml + '</instances>\n')
  fs.rmSync(path.join(dir, 'logs'), { recursive: true, force: true })
  return dir
}

function phonePng (png) { return png.replace(/\.png$/, '-phone.png') }

async function firstPart (browser, url) {
  const page = await browser.newPage()
  await page.goto(url)
  await until(page, 'the page live', () => document.getElementById('link').dataset.state === 'live')
  return page
}

async function main () {
  let run = new Run('127.0.0.1:0')
  let browser
  let page
  let stopSlow = () => {}
  const cleanup = []
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'deckcue-chromium-'))
  try {
    const first = await within('the web panel address on the console', run.ready, 30000)
    const executablePath = chromiumPath()
    assert.ok(executablePath, 'chromium not found: install Debian\'s chromium or set CHROMIUM_PATH')
    browser = await chromium.launchPersistentContext(profile, {
      executablePath,
      headless: true,
      args: ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
        '--disable-component-update', '--disable-sync'],
      viewport: { width: 1280, height: 900 }
    })
    page = browser.pages()[0] || await browser.newPage()
    await page.goto(first.url)
    assert.equal(await page.locator('meta[name="deckcue-token"]').getAttribute('content'), first.token)
    await until(page, 'the page live', () => document.getElementById('link').dataset.state === 'live')
    await page.locator(panel).waitFor({ timeout: STEP_MS })
    // As an operator would: once the automatic has finished starting up.
    await until(page, 'the start-up done', () =>
      document.querySelector('#automatics [data-automatic="studio1_rot"] [data-text="logger"]').textContent
        .includes('Startup initialisation complete'))
    assert.equal(await page.locator(`${panel} [data-field="comms"]`).textContent(), 'connected',
      'the comms lamp says connected from the start')

    // Transmit: the tally says it at the top of the card, in the tallies' red.
    await page.locator(`${panel} [data-form="studio"] button[value="2"]`).click()
    await until(page, 'ON AIR, REC, OK · recording', () => {
      const root = document.querySelector('#automatics [data-automatic="studio1_rot"]')
      return root.querySelector('[data-field="onAir"]').textContent === 'ON AIR' &&
        root.querySelector('[data-field="rec"]').textContent === 'REC' &&
        root.querySelector('[data-field="flagState"]').textContent === 'OK · recording' &&
        root.querySelector('[data-text="HD_Transport"]').textContent === 'record' &&
        root.querySelector('[data-field="message"]').textContent === 'Recording' &&
        root.querySelector('[data-field="recordingSince"]').textContent.startsWith('since ')
    })
    const colours = await page.locator(panel).evaluate((root) => ({
      onAir: getComputedStyle(root.querySelector('[data-field="onAir"]')).backgroundColor,
      rec: getComputedStyle(root.querySelector('[data-field="rec"]')).backgroundColor,
      flag: getComputedStyle(root.querySelector('[data-field="flagState"]')).backgroundColor,
      transmitLamp: getComputedStyle(root.querySelector('[data-control="St_Stat_03"]')).backgroundColor
    }))
    assert.deepEqual(colours, { onAir: RED, rec: RED, flag: GREEN, transmitLamp: RED })
    // The timeline, inline and as the feed moves: the same red, and its hover texts.
    await until(page, 'the timeline inline, with record drawn', () =>
      [...document.querySelectorAll('#timeline svg g.tl-transport rect')].some((rect) =>
        rect.getAttribute('fill') === '#cf222e' && rect.parentNode.querySelector('title').textContent.startsWith('recorder: record')))
    assert.ok(await page.locator('#timeline svg g.tl-studio rect[fill="#cf222e"]').count() > 0, 'transmit in red')
    const recording = path.join(artefacts, 'web-panel.png')
    await page.screenshot({ path: recording })
    if (docsPng && process.env.UPDATE_DOCS_SCREENSHOT === '1') fs.copyFileSync(recording, docsPng)

    // A change without the token: refused, and the studio stays on transmit.
    const refused = await page.evaluate(async () => {
      const response = await fetch('/api/studio', {
        method: 'POST',
        body: new URLSearchParams({ automatic: 'studio1_rot', status: '0' })
      })
      const snapshot = await (await fetch('/api/snapshot')).json()
      return { status: response.status, studio: snapshot.automatics[0].studio }
    })
    assert.deepEqual(refused, { status: 403, studio: '2' })
    assert.ok(!run.output.some((line) => / web +studio 0/.test(line)), 'the refused request reached the console')

    // Eight tabs on the run: the last one's action is answered at once.
    const tabs = []
    for (let i = 0; i < 7; ++i) tabs.push(await firstPart(browser, first.url))
    const last = tabs[tabs.length - 1]
    await last.locator(panel).waitFor({ timeout: STEP_MS })
    const clicked = Date.now()
    await last.locator(`${panel} [data-form="studio"] button[value="3"]`).click()
    await until(last, 'the action in the eighth tab answered', () =>
      document.querySelector('#automatics [data-automatic="studio1_rot"] [data-field="result"]').textContent ===
        'studio 3: done')
    const answeredMs = Date.now() - clicked
    assert.ok(answeredMs <= 1000, `the eighth tab's action took ${answeredMs} ms`)
    for (const tab of tabs) await tab.close()

    // A phone: the tally and the overview first, the timeline readable.
    const phone = await browser.newPage()
    await phone.setViewportSize({ width: 390, height: 844 })
    await phone.goto(first.url)
    await until(phone, 'the phone page live', () => document.getElementById('link').dataset.state === 'live')
    await phone.locator(panel).waitFor({ timeout: STEP_MS })
    await until(phone, 'the timeline on the phone, recording again in the new clip', () =>
      document.querySelector('#timeline svg') !== null &&
      document.querySelector('#automatics [data-automatic="studio1_rot"] [data-field="flagState"]').textContent ===
        'OK · recording')
    const layout = await phone.evaluate(() => {
      const card = document.querySelector('#automatics [data-automatic="studio1_rot"]')
      const box = (element) => element.getBoundingClientRect()
      const scroller = document.getElementById('timeline')
      const labels = [...scroller.querySelectorAll('svg text')].map((text) => text.getBoundingClientRect().height)
      return {
        tallyBottom: box(card.querySelector('.tally')).bottom,
        overviewBottom: box(document.getElementById('overview')).bottom,
        scrolls: scroller.scrollWidth > scroller.clientWidth,
        smallestLabel: Math.min(...labels)
      }
    })
    assert.ok(layout.overviewBottom <= 844, `the overview ends at ${layout.overviewBottom} px`)
    assert.ok(layout.tallyBottom <= 844, `the tally ends at ${layout.tallyBottom} px, below the first screen`)
    assert.ok(layout.scrolls, 'the timeline scrolls sideways rather than shrinking')
    assert.ok(layout.smallestLabel >= 9, `the timeline's smallest label is ${layout.smallestLabel} px high`)
    const onPhone = path.join(artefacts, 'web-panel-phone.png')
    await phone.screenshot({ path: onPhone })
    if (docsPng && process.env.UPDATE_DOCS_SCREENSHOT === '1') fs.copyFileSync(onPhone, phonePng(docsPng))
    await phone.close()

    // Stuck in preview, then a new transmission: the retries give up.
    await page.locator(`${panel} [data-form="fault"] select[name="fault"]`).selectOption('stuck-in-preview')
    await page.locator(`${panel} [data-form="fault"] select[name="value"]`).selectOption('on')
    await page.locator(`${panel} [data-form="fault"] button[type="submit"]`).click()
    await until(page, 'the fault injected', () =>
      document.querySelector('#automatics [data-automatic="studio1_rot"] [data-field="result"]').textContent ===
        'fault stuck-in-preview on: done')
    await page.locator(`${panel} [data-form="studio"] button[value="1"]`).click()
    await until(page, 'rehearse', () =>
      document.querySelector('#automatics [data-automatic="studio1_rot"] [data-field="onAir"]').textContent === 'REHEARSE')
    await page.locator(`${panel} [data-form="studio"] button[value="2"]`).click()
    await until(page, 'status 4 or 2 after the retries, said at the top', () => {
      const root = document.querySelector('#automatics [data-automatic="studio1_rot"]')
      const flag = root.querySelector('[data-field="flag"]').textContent
      const state = root.querySelector('[data-field="flagState"]')
      return (flag === '4' || flag === '2') && state.dataset.flag === 'failure' && state.textContent.startsWith(flag) &&
        root.querySelector('[data-field="rec"]').textContent === 'NOT RECORDING'
    }, RETRIES_MS)
    const reconciled = await page.locator(panel).evaluate((root) => ({
      flag: root.querySelector('[data-field="flag"]').textContent,
      meaning: root.querySelector('[data-field="meaning"]').textContent,
      video: root.querySelector('[data-field="video"]').textContent
    }))
    if (reconciled.flag === '2') assert.equal(reconciled.video, 'absent', 'status 2 and the video lamp agree')
    assert.ok(!/input video present/.test(reconciled.meaning), `the meaning claims the video: ${reconciled.meaning}`)
    await page.screenshot({ path: path.join(artefacts, 'web-panel-retries-given-up.png') })

    // The automatic destroyed at the console: its card is greyed, since when.
    run.child.stdin.write('destroy\n')
    await until(page, 'the destroyed automatic greyed', () => {
      const root = document.querySelector('#automatics [data-automatic="studio1_rot"]')
      const note = root.querySelector('[data-field="staleNote"]')
      return !note.hidden && /^Not live since \d\d:\d\d:\d\d: the automatic is not running/.test(note.textContent) &&
        root.querySelector('[data-field="flagState"]').classList.contains('not-live') &&
        document.getElementById('link').dataset.state === 'live'
    })

    // Twenty slow clients, then quit: the run ends within 2 s whatever they
    // do, and the page greys what it shows.
    const port = new URL(first.url).port
    stopSlow = slowClients(port, 20)
    await new Promise((resolve) => setTimeout(resolve, 500))
    await run.quit(2000)
    stopSlow()
    await until(page, 'the page to say it is not live', () => {
      const root = document.querySelector('#automatics [data-automatic="studio1_rot"]')
      const note = root.querySelector('[data-field="staleNote"]')
      return document.getElementById('link').dataset.state !== 'live' && !note.hidden &&
        /^Not live since \d\d:\d\d:\d\d/.test(note.textContent) &&
        root.querySelector('[data-field="onAir"]').classList.contains('not-live') &&
        root.querySelector('[data-field="flagState"]').classList.contains('not-live')
    }, 2000)
    await page.screenshot({ path: path.join(artefacts, 'web-panel-not-live.png') })

    // The run restarted on the same port: the page comes back by itself,
    // with the new run's token.
    run = new Run(`127.0.0.1:${port}`)
    const second = await within('the restarted run\'s web panel', run.ready, 30000)
    assert.equal(second.url, first.url)
    await eventually('the page to reconnect and take up the new run\'s page', async () =>
      await page.locator('meta[name="deckcue-token"]').getAttribute('content', { timeout: 500 }) === second.token &&
      await page.locator('#link').getAttribute('data-state', { timeout: 500 }) === 'live', 20000)
    await page.locator(`${panel} [data-form="studio"] button[value="1"]`).click()
    await until(page, 'an action on the new run', () =>
      document.querySelector('#automatics [data-automatic="studio1_rot"] [data-field="result"]').textContent === 'studio 1: done')
    await page.screenshot({ path: path.join(artefacts, 'web-panel-after-restart.png') })
    await run.quit()

    // Twenty automatics: the overview, failures first, in the first screen.
    const facility = facilityOf(20, path.join(__dirname, '..', '..', 'panelhost', 'example_facility'))
    cleanup.push(() => fs.rmSync(facility, { recursive: true, force: true }))
    run = new Run('127.0.0.1:0', ['--facility', facility])
    const many = await within('the run of 20 automatics', run.ready, 30000)
    await page.goto(many.url)
    await until(page, 'twenty rows', () => document.querySelectorAll('#overview-rows tr').length === 20)
    const failing = '#automatics [data-automatic="studio7_rot"]'
    await page.locator(`${failing} [data-field="instance"], ${failing} [data-form="instance"] input`).first()
      .fill('no_such_composite')
    await page.locator(`${failing} [data-form="instance"] button`).click()
    await until(page, 'the failing automatic first', () =>
      document.querySelector('#overview-rows tr').dataset.row === 'studio7_rot' &&
      document.querySelector('#overview-rows tr [data-field="flagState"]').dataset.flag === 'major')
    const overview = await page.evaluate(() => ({
      bottom: document.getElementById('overview').getBoundingClientRect().bottom,
      href: document.querySelector('#overview-rows tr a').getAttribute('href'),
      target: document.querySelector(document.querySelector('#overview-rows tr a').getAttribute('href')).dataset.automatic
    }))
    assert.ok(overview.bottom <= 900, `the overview of 20 ends at ${overview.bottom} px`)
    assert.equal(overview.target, 'studio7_rot', 'the row links to its card')
    await page.locator(`${failing} [data-field="collapse"]`).click()
    assert.equal(await page.locator(`${failing} [data-field="body"]`).isVisible(), false, 'a card collapses')
    assert.equal(await page.locator(`${failing} [data-field="onAir"]`).isVisible(), true, 'its tally stays')
    await page.evaluate(() => window.scrollTo(0, 0))
    await page.screenshot({ path: path.join(artefacts, 'web-panel-twenty.png') })
    await run.quit()
    console.log('PASS: web panel in chromium (screenshots in ' + artefacts + ')')
  } catch (error) {
    console.error(`FAIL: ${error.message}`)
    if (page) await page.screenshot({ path: path.join(artefacts, 'failure.png') }).catch(() => {})
    console.error('panelhost said, last:\n' + run.tail())
    process.exitCode = 1
  } finally {
    stopSlow()
    if (browser) await browser.close().catch(() => {})
    if (run.child.exitCode === null && run.child.signalCode === null) run.child.kill('SIGTERM')
    fs.rmSync(profile, { recursive: true, force: true })
    for (const step of cleanup) step()
  }
}

main()
