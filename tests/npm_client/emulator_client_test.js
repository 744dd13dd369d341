// The deck emulator against a client library nobody here wrote: starts
// build/bin/hyperdeck-emulator on a free port, then connects with the npm
// package and walks through notify, the queries, a named recording and its
// stop, each with the notification it causes, and the client's own
// disconnect (a quit the deck answers). Every step has a deadline of a few
// seconds; the emulator is stopped at the end in every case.
//
//   node emulator_client_test.js PATH/TO/hyperdeck-emulator
'use strict'

const assert = require('node:assert/strict')
const { spawn } = require('node:child_process')
const fs = require('node:fs')
const path = require('node:path')
const readline = require('node:readline')

const STEP_MS = 4000

if (!fs.existsSync(path.join(__dirname, 'node_modules', 'hyperdeck-connection', 'package.json'))) {
  console.error(`FAIL: ${path.join(__dirname, 'node_modules')} does not hold hyperdeck-connection; ` +
    'run scripts/install-deps.sh (it runs npm ci in tests/npm_client)')
  process.exit(1)
}
const { Hyperdeck, Commands } = require('hyperdeck-connection')

const emulatorPath = process.argv[2]
if (!emulatorPath || !fs.existsSync(emulatorPath)) {
  console.error(`FAIL: no emulator program at ${emulatorPath}`)
  process.exit(1)
}

// `promise`, or a failure naming `what` when it takes longer than `ms`.
function within (what, promise, ms = STEP_MS) {
  let timer
  const timeout = new Promise((resolve, reject) => {
    timer = setTimeout(() => reject(new Error(`${what}: nothing within ${ms} ms`)), ms)
  })
  return Promise.race([promise, timeout]).finally(() => clearTimeout(timer))
}

// The next `event` whose first argument satisfies `test`.
function next (emitter, event, test = () => true) {
  return new Promise((resolve) => {
    const listener = (value) => {
      if (!test(value)) return
      emitter.off(event, listener)
      resolve(value)
    }
    emitter.on(event, listener)
  })
}

function step (name) { console.log(`- ${name}`) }

async function main (emulator) {
  step('the emulator names its port on its first line')
  const lines = readline.createInterface({ input: emulator.stdout })
  const first = await within('the first line', next(lines, 'line'))
  const match = /^listening on 127\.0\.0\.1:(\d+)$/.exec(first)
  assert.ok(match, `first line: ${first}`)
  const port = Number(match[1])
  const emulatorLines = []
  lines.on('line', (line) => {
    emulatorLines.push(line)
    console.log(`  emulator: ${line}`)
  })

  const deck = new Hyperdeck()
  let disconnected = false
  deck.on('error', (message, error) => console.log(`  client error: ${message}`, error))
  try {
    step('connect: the client is connected once the banner came')
    const connected = next(deck, 'connected')
    deck.connect('127.0.0.1', port)
    const info = await within('the connected event', connected)
    assert.equal(info.protocolVersion, 1.11)
    assert.equal(typeof info.model, 'string')
    assert.ok(info.model.length > 0)

    step('notify: transport and slot on, and read back')
    const notify = new Commands.NotifySetCommand()
    notify.transport = true
    notify.slot = true
    await within('notify set', deck.sendCommand(notify))
    const flags = await within('notify get', deck.sendCommand(new Commands.NotifyGetCommand()))
    assert.equal(flags.transport, true)
    assert.equal(flags.slot, true)
    assert.equal(flags.remote, false)
    assert.equal(flags.configuration, false)

    step('transport info')
    const before = await within('transport info', deck.sendCommand(new Commands.TransportInfoCommand()))
    assert.equal(before.status, 'preview')
    assert.equal(before.slotId, 1)

    step('slot info, of the active slot and of slot 2')
    const active = await within('slot info', deck.sendCommand(new Commands.SlotInfoCommand()))
    assert.equal(active.slotId, 1)
    assert.equal(active.status, 'mounted')
    assert.equal(typeof active.recordingTime, 'number')
    assert.ok(active.recordingTime > 0)
    const second = await within('slot info 2', deck.sendCommand(new Commands.SlotInfoCommand(2)))
    assert.equal(second.slotId, 2)
    assert.equal(second.status, 'mounted')

    step('record with a name, and the 508 "record"')
    const recording = next(deck, 'notify.transport', (change) => change.status === 'record')
    await within('record', deck.sendCommand(new Commands.RecordCommand('npm take 1')))
    const recordChange = await within('the 508 record notification', recording)
    assert.equal(recordChange.status, 'record')
    const during = await within('transport info while recording', deck.sendCommand(new Commands.TransportInfoCommand()))
    assert.equal(during.status, 'record')
    assert.equal(during.clipId, 1)

    step('stop, and the 508 "stopped"')
    const stopping = next(deck, 'notify.transport', (change) => change.status === 'stopped')
    await within('stop', deck.sendCommand(new Commands.StopCommand()))
    const stopChange = await within('the 508 stopped notification', stopping)
    assert.equal(stopChange.status, 'stopped')

    step('disconnect: the client quits, the deck answers and closes')
    const quit = next(lines, 'line', (line) => /^client \d+ quit$/.test(line))
    const closed = next(lines, 'line', (line) => /^client \d+ closed$/.test(line))
    // It resolves only once the deck has answered the quit with 200 ok.
    await within('the client\'s disconnect', deck.disconnect())
    disconnected = true
    await within('the emulator saying the client quit', quit)
    await within('the emulator closing the connection', closed)
    assert.ok(emulatorLines.some((line) => /^client \d+ quit$/.test(line)))
  } finally {
    if (!disconnected) await within('the disconnect at the end', deck.disconnect()).catch(() => {})
  }
}

async function stopEmulator (emulator) {
  if (emulator.exitCode !== null || emulator.signalCode !== null) return emulator.exitCode
  const exited = new Promise((resolve) => emulator.once('exit', (code) => resolve(code)))
  emulator.stdin.end('quit\n')
  try {
    return await within('the emulator to exit on quit', exited)
  } catch (error) {
    emulator.kill('SIGKILL')
    throw error
  }
}

async function run () {
  const emulator = spawn(emulatorPath, ['--port', '0'], { stdio: ['pipe', 'pipe', 'inherit'] })
  const died = new Promise((resolve, reject) => {
    emulator.once('error', reject)
    emulator.once('exit', (code, signal) => reject(new Error(`the emulator ended early (${code ?? signal})`)))
  })
  died.catch(() => {}) // raced below; stays unhandled otherwise
  let failure = null
  try {
    await Promise.race([main(emulator), died])
  } catch (error) {
    failure = error
  }
  try {
    const code = await stopEmulator(emulator)
    if (!failure) assert.equal(code, 0, 'the emulator exits 0 on quit')
  } catch (error) {
    failure = failure || error
  }
  if (failure) {
    console.error('FAIL:', failure)
    process.exit(1)
  }
  console.log('PASS: the npm client connected, recorded, stopped and disconnected')
  process.exit(0)
}

run()
