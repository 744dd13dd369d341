// panelhost run's web panel in a real browser: Debian's chromium, headless,
// driven by playwright-core (never a downloaded browser). Starts
// `panelhost run --web 127.0.0.1:0 --stay` with a pipe for its input, reads
// the address and the token it prints, and on the page:
//   - clicks Transmit: the transmit lamp turns green, the transport shows
//     "record", the error flag "0" with "Recording";
//   - a POST without the token is refused (403) and changes nothing;
//   - injects "stuck in preview" from the fault form, goes to rehearse and
//     transmits again: after the record retries the flag shows 4 or 2;
//   - the run is restarted on the same port: the page reconnects by itself,
//     takes up the new run's page (its new token) and acts on it.
// Screenshots go to the artefacts folder; with UPDATE_DOCS_SCREENSHOT=1 the
// one of the recording panel is also saved as the README's picture.
//
//   node web_panel_test.js PANELHOST ARTEFACTS_DIR [DOCS_PNG]
'use strict'

const assert = require('node:assert/strict')
const { spawn } = require('node:child_process')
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
const GREEN = 'rgb(26, 127, 55)'  // alarm_ok in the example facility's panels/panel_styles.txt

// One panelhost run: its output kept, its address and token once printed.
class Run {
  constructor (address) {
    this.output = []
    this.exited = new Promise((resolve) => {
      this.child = spawn(panelhostPath, ['run', '--web', address, '--stay'], {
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

  async quit () {
    this.child.stdin.end('quit\n')
    const { code, signal } = await within('panelhost to end after quit', this.exited)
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

const panel = '[data-automatic="studio1_rot"]'

async function main () {
  let run = new Run('127.0.0.1:0')
  let browser
  let page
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
      viewport: { width: 960, height: 1000 }
    })
    page = browser.pages()[0] || await browser.newPage()
    await page.goto(first.url)
    assert.equal(await page.locator('meta[name="deckcue-token"]').getAttribute('content'), first.token)
    await until(page, 'the page live', () => document.getElementById('link').dataset.state === 'live')
    await page.locator(panel).waitFor({ timeout: STEP_MS })
    // As an operator would: once the automatic has finished starting up.
    await until(page, 'the start-up done', () =>
      document.querySelector('[data-automatic="studio1_rot"] [data-text="logger"]').textContent
        .includes('Startup initialisation complete'))

    // Transmit: the lamp, the transport and the flag follow.
    await page.locator(`${panel} [data-form="studio"] button[value="2"]`).click()
    await until(page, 'the transmit lamp green, "record", 0 "Recording"', () => {
      const root = document.querySelector('[data-automatic="studio1_rot"]')
      const lamp = root.querySelector('[data-control="St_Stat_03"]')
      return lamp.dataset.statesheet === 'alarm_ok' &&
        getComputedStyle(lamp).backgroundColor === 'rgb(26, 127, 55)' &&
        root.querySelector('[data-text="HD_Transport"]').textContent === 'record' &&
        root.querySelector('[data-field="flag"]').textContent === '0' &&
        root.querySelector('[data-field="message"]').textContent === 'Recording'
    })
    const lampColour = await page.locator(`${panel} [data-control="St_Stat_03"]`)
      .evaluate((lamp) => getComputedStyle(lamp).backgroundColor)
    assert.equal(lampColour, GREEN)
    // The timeline as it stands now, not as the page last fetched it.
    await page.evaluate(() => new Promise((resolve) => {
      const image = document.getElementById('timeline')
      image.addEventListener('load', resolve, { once: true })
      image.addEventListener('error', resolve, { once: true })
      image.src = `/timeline.svg?at=${Date.now()}`
    }))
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

    // Stuck in preview, then a new transmission: the retries give up.
    await page.locator(`${panel} [data-form="fault"] select[name="fault"]`).selectOption('stuck-in-preview')
    await page.locator(`${panel} [data-form="fault"] select[name="value"]`).selectOption('on')
    await page.locator(`${panel} [data-form="fault"] button[type="submit"]`).click()
    await until(page, 'the fault injected', () =>
      document.querySelector('[data-automatic="studio1_rot"] [data-field="result"]').textContent ===
        'fault stuck-in-preview on: done')
    await page.locator(`${panel} [data-form="studio"] button[value="1"]`).click()
    await until(page, 'rehearse', () =>
      document.querySelector('[data-automatic="studio1_rot"] [data-control="St_Stat_02"]').dataset.statesheet === 'alarm_ok')
    await page.locator(`${panel} [data-form="studio"] button[value="2"]`).click()
    await until(page, 'status 4 or 2 after the retries', () => {
      const flag = document.querySelector('[data-automatic="studio1_rot"] [data-field="flag"]').textContent
      return flag === '4' || flag === '2'
    }, RETRIES_MS)
    await page.screenshot({ path: path.join(artefacts, 'web-panel-retries-given-up.png') })

    // The run restarted on the same port: the page comes back by itself,
    // with the new run's token.
    const port = new URL(first.url).port
    await run.quit()
    await until(page, 'the page to see the run gone', () => document.getElementById('link').dataset.state !== 'live')
    run = new Run(`127.0.0.1:${port}`)
    const second = await within('the restarted run\'s web panel', run.ready, 30000)
    assert.equal(second.url, first.url)
    await eventually('the page to reconnect and take up the new run\'s page', async () =>
      await page.locator('meta[name="deckcue-token"]').getAttribute('content', { timeout: 500 }) === second.token &&
      await page.locator('#link').getAttribute('data-state', { timeout: 500 }) === 'live', 20000)
    await page.locator(`${panel} [data-form="studio"] button[value="1"]`).click()
    await until(page, 'an action on the new run', () =>
      document.querySelector('[data-automatic="studio1_rot"] [data-field="result"]').textContent === 'studio 1: done')
    await page.screenshot({ path: path.join(artefacts, 'web-panel-after-restart.png') })

    await run.quit()
    console.log('PASS: web panel in chromium (screenshots in ' + artefacts + ')')
  } catch (error) {
    console.error(`FAIL: ${error.message}`)
    if (page) await page.screenshot({ path: path.join(artefacts, 'failure.png') }).catch(() => {})
    console.error('panelhost said, last:\n' + run.tail())
    process.exitCode = 1
  } finally {
    if (browser) await browser.close().catch(() => {})
    if (run.child.exitCode === null && run.child.signalCode === null) run.child.kill('SIGTERM')
    fs.rmSync(profile, { recursive: true, force: true })
  }
}

main()
