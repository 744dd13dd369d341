// The Deckcue status panel: follows the run through its live feed (a
// snapshot, then changes) and sends the operator's actions as forms, each
// with the run's token. Every value from the run is set as text, never as
// markup; the one exception is the timeline, the run's own SVG, which is
// put in the page only after what could run in it is taken out.
//
// What the page shows is reconciled before it is shown: the tally at the top
// of each card (ON AIR, REC, the flag in words) comes from the same values
// as the details under it, and whatever is not live (the feed lost, the run
// ended, the automatic destroyed, the deck's link down) is greyed and says
// since when.
'use strict'

const token = document.querySelector('meta[name="deckcue-token"]').content
const runId = document.querySelector('meta[name="deckcue-run"]').content

const LOG_LINES_KEPT = 200
// The meters' full scale: four hours, or more when a disk holds more.
const FULL_RECORD_SECONDS = 14400
// The timeline is drawn again at most this often, as changes arrive.
const TIMELINE_AT_MOST_MS = 1000

const view = {
  styles: { statesheets: {}, pixmaps: {} },
  faults: new Map(), // name -> offer {name, label, arguments}
  automatics: [], // by index: {element, row, data, goneSince}
  largestRemaining: new Map(),
  live: false, // the feed is open and has given this run's snapshot
  notLiveSince: null // the time of the last message, once the feed is lost
}

function clockNow () {
  const now = new Date()
  return [now.getHours(), now.getMinutes(), now.getSeconds()].map((n) => String(n).padStart(2, '0')).join(':')
}

// "HH:MM:SS" of a clock text such as "10:02:03.250".
function secondsOf (text) { return /^\d\d:\d\d:\d\d/.test(text || '') ? text.slice(0, 8) : (text || '') }

function setLink (state, text) {
  const link = document.getElementById('link')
  link.dataset.state = state
  link.textContent = text
}

function field (root, name) { return root.querySelector(`[data-field="${name}"]`) }

function property (data, control, name) {
  const properties = data.controls[control]
  return properties && Object.prototype.hasOwnProperty.call(properties, name) ? properties[name] : undefined
}

// "4:00:00" for 14400 seconds.
function durationText (secondsText) {
  if (!/^\d+$/.test(secondsText)) return secondsText || '—'
  const seconds = Number(secondsText)
  const h = Math.floor(seconds / 3600)
  const m = Math.floor((seconds % 3600) / 60)
  const s = seconds % 60
  return `${h}:${String(m).padStart(2, '0')}:${String(s).padStart(2, '0')} (${seconds} s)`
}

function paintLamp (lamp, colour, text, label) {
  lamp.classList.remove('unset', 'unknown')
  lamp.style.backgroundColor = colour || ''
  lamp.textContent = text
  lamp.setAttribute('role', 'img')
  lamp.setAttribute('aria-label', `${lamp.dataset.name}: ${label}`)
}

function showLamp (lamp, statesheet) {
  const style = statesheet ? view.styles.statesheets[statesheet] : undefined
  lamp.dataset.statesheet = statesheet || ''
  lamp.classList.toggle('unset', !statesheet)
  lamp.classList.toggle('unknown', Boolean(statesheet) && !style)
  lamp.style.backgroundColor = style ? style.colour : ''
  // The label or, for a statesheet the table does not know, its name: the
  // lamp never speaks by colour alone.
  lamp.textContent = style ? (style.label || '') : (statesheet || '')
  lamp.setAttribute('role', 'img')
  lamp.setAttribute('aria-label', `${lamp.dataset.name}: ${statesheet || 'not set'}` +
    (style && style.label ? ` (${style.label})` : ''))
}

// The studio lamps speak the tally's language: the lit one in the colour of
// its status (grey off, amber rehearse, red on air).
const STUDIO_COLOURS = { 0: '#8c959f', 1: '#fee391', 2: '#cf222e', 3: '#99000d' }

function showStudioLamp (lamp, statesheet) {
  showLamp(lamp, statesheet)
  if (statesheet === 'alarm_ok') {
    lamp.style.backgroundColor = STUDIO_COLOURS[lamp.dataset.studio]
    lamp.style.color = lamp.dataset.studio === '1' ? '#662506' : '#fff'
    lamp.textContent = 'on'
  } else {
    lamp.style.color = ''
  }
}

function showPixmap (element, pixmap) {
  const style = pixmap ? view.styles.pixmaps[pixmap] : undefined
  element.dataset.pixmap = pixmap || ''
  element.textContent = style ? style.symbol : (pixmap || '')
  element.title = style ? style.label : (pixmap || '')
  element.setAttribute('aria-label', style && style.label ? style.label : (pixmap || 'no pixmap'))
}

function showRemaining (element, root, control, value) {
  element.textContent = durationText(value)
  const meter = root.querySelector(`[data-meter="${control}"]`)
  const seconds = /^\d+$/.test(value || '') ? Number(value) : 0
  const key = `${root.dataset.automatic}/${control}`
  const largest = Math.max(FULL_RECORD_SECONDS, seconds, view.largestRemaining.get(key) || 0)
  view.largestRemaining.set(key, largest)
  meter.max = largest
  meter.optimum = largest
  meter.value = seconds
}

function fillControlsTable (tbody, data) {
  const rows = []
  for (const [control, properties] of Object.entries(data.controls)) {
    for (const [name, value] of Object.entries(properties)) {
      const row = document.createElement('tr')
      for (const text of [control, name, value]) {
        const cell = document.createElement('td')
        cell.textContent = text
        row.append(cell)
      }
      rows.push(row)
    }
  }
  tbody.replaceChildren(...rows)
}

function faultArguments (root, offer) {
  const place = field(root, 'arguments')
  const inputs = []
  for (const argument of offer ? offer.arguments : []) {
    const label = document.createElement('label')
    label.append(argument.label + ' ')
    let input
    if (argument.kind === 'choice') {
      input = document.createElement('select')
      for (const choice of argument.choices) input.append(new Option(choice, choice))
    } else if (argument.kind === 'text') {
      input = document.createElement('input')
      input.maxLength = 40
      input.required = true
    } else {
      input = document.createElement('input')
      input.type = 'number'
      input.min = '0'
      input.step = '1'
      input.required = true
      input.max = argument.kind === 'seconds' ? '999999' : '60000'
    }
    input.name = argument.field
    label.append(input)
    inputs.push(label)
  }
  place.replaceChildren(...inputs)
}

function offerFaults (root, names) {
  const select = root.querySelector('[data-form="fault"] select[name="fault"]')
  const wanted = names.join(',')
  if (select.dataset.offered === wanted) return
  select.dataset.offered = wanted
  const chosen = select.value
  select.replaceChildren(...names.map((name) => {
    const offer = view.faults.get(name)
    return new Option(offer ? offer.label : name, name)
  }))
  if (names.includes(chosen)) select.value = chosen
  faultArguments(root, view.faults.get(select.value))
  root.querySelector('[data-form="fault"] button').disabled = names.length === 0
}

// What the tally says of one automatic, from its data and whether it is
// live: {onAir, rec, flag: {kind, text}, rank, staleSince, staleWhy}.
function tallyOf (shown) {
  const data = shown.data
  const studio = data.studio
  const coverage = data.coverage || {}
  const deckDown = data.recorder.lastKnownSince !== null && data.recorder.lastKnownSince !== undefined
  const tally = {}
  tally.onAir = studio === '3' ? 'new-clip' : studio === '2' ? 'on-air' : studio === '1' ? 'rehearse' : 'off'
  tally.onAirText = { 'new-clip': 'ON AIR · NEW CLIP', 'on-air': 'ON AIR', rehearse: 'REHEARSE', off: 'OFF AIR' }[tally.onAir]
  tally.rec = coverage.recording ? 'rec' : 'idle'
  tally.recText = coverage.recording ? 'REC' : 'NOT RECORDING'
  const code = data.flag.code
  if (data.state === 'MajorError') {
    tally.flag = { kind: 'major', text: 'MAJOR ERROR' + (data.flag.message ? `: ${data.flag.message}` : '') }
  } else if (code === '0') {
    // On air and not recording is no idle: a gap, until the automatic says why.
    tally.flag = coverage.recording ? { kind: 'ok-recording', text: 'OK · recording' }
      : coverage.onAir ? { kind: 'warning', text: 'OK · not recording yet' }
        : { kind: 'ok-idle', text: 'OK · idle' }
  } else if (code === '') {
    tally.flag = { kind: 'none', text: 'no status yet' }
  } else {
    tally.flag = { kind: code === '7' ? 'warning' : 'failure', text: `${code}: ${data.flag.meaning || data.flag.message || 'failure'}` }
  }
  // Not live: the feed, the automatic, or (for the recorder's values) the deck.
  if (!view.live) {
    tally.staleSince = view.notLiveSince
    tally.staleWhy = 'the panel is not connected to the run'
    tally.all = true
  } else if (!data.alive) {
    tally.staleSince = shown.goneSince
    tally.staleWhy = 'the automatic is not running'
    tally.all = true
  } else if (deckDown) {
    tally.staleSince = secondsOf(data.recorder.lastKnownSince)
    tally.staleWhy = 'the link to the deck is down'
    tally.all = false
  }
  // Failures first, then what is on air, then the rest.
  const failing = tally.flag.kind === 'major' || tally.flag.kind === 'failure' || !data.alive || deckDown
  tally.rank = failing ? 0 : tally.flag.kind === 'warning' ? 1 : tally.onAir !== 'off' && tally.onAir !== 'rehearse' ? 2 : 3
  return tally
}

// The overview's words: short, so that a row fits a phone's width.
const ROW_TEXT = { 'new-clip': 'NEW CLIP', 'on-air': 'ON AIR', rehearse: 'REHEARSE', off: 'off', rec: 'REC', idle: '—' }

function rowFlagText (data, flag) {
  if (flag.kind === 'major') return 'MAJOR ERROR'
  if (flag.kind === 'none') return '—'
  if (data.flag.code === '0') return flag.kind === 'warning' ? 'OK, not rec.' : 'OK'
  return `${data.flag.code} ${flag.kind === 'warning' ? 'warning' : 'failure'}`
}

function showTallyLamp (element, kind, text, notLive) {
  element.dataset.tally = kind
  element.textContent = text
  element.classList.toggle('not-live', notLive)
}

function showFlagState (element, flag, notLive) {
  element.dataset.flag = flag.kind
  element.textContent = flag.text
  element.classList.toggle('not-live', notLive)
}

function renderCoverage (root, coverage) {
  const c = coverage || { clips: [], gaps: [] }
  field(root, 'coverageLine').textContent = c.line ? `This transmission: ${c.line}` : ''
  field(root, 'onAirSince').textContent = c.onAirSince
    ? (c.onAir ? `since ${c.onAirSince}` : `${c.onAirSince} to ${c.onAirUntil}`)
    : 'not on air in this run'
  field(root, 'recordingSince').textContent = c.recording ? `since ${c.recordingSince}` : 'no'
  field(root, 'clips').textContent = c.clips.length ? c.clips.join(', ') : '—'
  const gaps = c.gaps.map((gap) => {
    const item = document.createElement('li')
    item.textContent = `${gap.from} to ${gap.to || 'now'}: ${gap.cause}`
    return item
  })
  if (c.gapsDropped) {
    const item = document.createElement('li')
    item.textContent = `and ${c.gapsDropped} earlier`
    gaps.unshift(item)
  }
  if (gaps.length === 0) {
    const item = document.createElement('li')
    item.textContent = c.onAirSince ? 'none' : '—'
    gaps.push(item)
  }
  field(root, 'gaps').replaceChildren(...gaps)
}

// The tally, the stale note and the overview row of one automatic, from its
// data and the feed's state: called on every change, and when the feed is
// lost or found.
function showState (shown) {
  const root = shown.element
  const tally = tallyOf(shown)
  const notLiveAll = Boolean(tally.all)
  const deckDown = tally.staleSince !== undefined && !tally.all
  showTallyLamp(field(root, 'onAir'), tally.onAir, tally.onAirText, notLiveAll)
  showTallyLamp(field(root, 'rec'), tally.rec, tally.recText, notLiveAll || deckDown)
  showFlagState(field(root, 'flagState'), tally.flag, notLiveAll)
  const note = field(root, 'staleNote')
  note.hidden = tally.staleSince === undefined
  note.textContent = note.hidden ? '' : `Not live since ${tally.staleSince || 'now'}: ${tally.staleWhy}`
  root.classList.toggle('not-live-card', notLiveAll)
  for (const part of root.querySelectorAll('.recorder-part')) part.classList.toggle('stale', deckDown || notLiveAll)

  const row = shown.row
  const link = field(row, 'link')
  link.textContent = shown.data.composite || '(no composite named yet)'
  link.href = `#${root.id}`
  showTallyLamp(field(row, 'onAir'), tally.onAir, ROW_TEXT[tally.onAir], notLiveAll)
  showTallyLamp(field(row, 'rec'), tally.rec, ROW_TEXT[tally.rec], notLiveAll || deckDown)
  showFlagState(field(row, 'flagState'), { kind: tally.flag.kind, text: rowFlagText(shown.data, tally.flag) }, notLiveAll)
  field(row, 'flagState').title = tally.flag.text
  row.dataset.rank = String(tally.rank)
  row.dataset.index = String(shown.data.index)
  row.dataset.row = shown.data.composite
  row.title = note.hidden ? '' : note.textContent
}

function orderOverview () {
  const rows = view.automatics.filter(Boolean).map((shown) => shown.row)
  rows.sort((a, b) => Number(a.dataset.rank) - Number(b.dataset.rank) || Number(a.dataset.index) - Number(b.dataset.index))
  const body = document.getElementById('overview-rows')
  const same = rows.length === body.children.length && rows.every((row, i) => body.children[i] === row)
  if (!same) body.replaceChildren(...rows)
}

function render (shown, data) {
  const root = shown.element
  if (!data.alive && (!shown.data || shown.data.alive)) shown.goneSince = clockNow()
  if (data.alive) shown.goneSince = null
  shown.data = data
  root.dataset.automatic = data.composite
  field(root, 'composite').textContent = data.composite || '(no composite named yet)'

  const state = field(root, 'state')
  state.hidden = data.state === null
  state.textContent = data.state === null ? '' : `State: ${data.state}`
  const major = data.state === 'MajorError'
  state.classList.toggle('major', major)
  root.classList.toggle('major', major)
  field(root, 'notRunning').hidden = data.alive

  const flag = field(root, 'flag')
  flag.textContent = data.flag.code === '' ? '—' : data.flag.code
  flag.classList.toggle('ok', data.flag.code === '0' && !major)
  flag.classList.toggle('alarm', (data.flag.code !== '' && data.flag.code !== '0') || major)
  field(root, 'meaning').textContent = major
    ? 'the automatic reported MajorError: this code is from before it stopped working'
    : data.flag.meaning
  field(root, 'message').textContent = data.flag.message
  field(root, 'summary').textContent = data.recorder.summary
  // While the deck's link is down its values are what it said before the loss.
  const since = data.recorder.lastKnownSince
  const deckDown = since !== null && since !== undefined
  for (const name of ['lastKnown', 'lastKnownDisks']) {
    const note = field(root, name)
    note.hidden = !deckDown
    note.textContent = deckDown ? `Last known values: the link to the deck was lost at ${since}` : ''
  }
  field(root, 'studio').textContent = data.studio === '' ? '' : `(now ${data.studio})`

  for (const element of root.querySelectorAll('[data-text]')) {
    const value = property(data, element.dataset.text, 'text')
    element.textContent = value === undefined || value === '' ? '—' : value
  }
  for (const element of root.querySelectorAll('[data-remaining]')) {
    const control = element.dataset.remaining
    showRemaining(element, root, control, property(data, control, 'text'))
  }
  for (const lamp of root.querySelectorAll('.lamp[data-control]')) {
    const statesheet = property(data, lamp.dataset.control, 'statesheet')
    if (lamp.dataset.studio !== undefined) showStudioLamp(lamp, statesheet)
    else showLamp(lamp, statesheet)
  }
  // The recorder's link as the run knows it, from the start (the automatic
  // colours its comms lamp only once the state changes).
  const comms = field(root, 'comms')
  comms.classList.add('derived')
  if (data.recorder.kind === 'none') paintLamp(comms, '', '—', 'no recorder')
  else if (deckDown) paintLamp(comms, '#cf222e', 'down', 'the link is down')
  else paintLamp(comms, '#1a7f37', 'connected', 'connected')
  // The video input, as the code says when it names it, else as the
  // automatic's lamp shows it.
  const video = field(root, 'video')
  video.classList.add('derived')
  const videoSheet = property(data, 'HD_Vid_In', 'statesheet')
  if (data.flag.code === '2') paintLamp(video, '#cf222e', 'absent', 'no input video (status 2)')
  else if (videoSheet === 'alarm_ok') paintLamp(video, '#1a7f37', 'present', 'present')
  else if (videoSheet === 'alarm_alarm') paintLamp(video, '#cf222e', 'absent', 'absent')
  else if (videoSheet) showLamp(video, videoSheet)
  else paintLamp(video, '', 'not reported', 'not reported yet')
  for (const element of root.querySelectorAll('.pixmap[data-control]')) {
    showPixmap(element, property(data, element.dataset.control, 'pixmap'))
  }
  renderCoverage(root, data.coverage)
  fillControlsTable(field(root, 'controls'), data)
  offerFaults(root, data.recorder.faults)
  showState(shown)
}

function showResult (root, ok, text) {
  const result = field(root, 'result')
  result.classList.toggle('done', ok)
  result.classList.toggle('refused', !ok)
  result.textContent = text
}

async function send (root, action, fields) {
  const body = new URLSearchParams({ automatic: root.dataset.automatic, ...fields })
  showResult(root, true, 'Sending…')
  try {
    const response = await fetch(`/api/${action}`, {
      method: 'POST',
      headers: { 'X-Deckcue-Token': token },
      body
    })
    const answer = await response.json()
    if (response.ok && answer.ok) {
      showResult(root, true, `${answer.command}: done`)
    } else {
      showResult(root, false, `Refused (${response.status}): ${answer.message}`)
    }
  } catch (error) {
    showResult(root, false, `Not done: the run did not answer (${error.message})`)
  }
}

function wire (root) {
  for (const button of root.querySelectorAll('[data-form="studio"] button')) {
    button.addEventListener('click', () => send(root, 'studio', { status: button.value }))
  }
  const faultForm = root.querySelector('[data-form="fault"]')
  faultForm.querySelector('select[name="fault"]').addEventListener('change', (event) => {
    faultArguments(root, view.faults.get(event.target.value))
  })
  faultForm.addEventListener('submit', (event) => {
    event.preventDefault()
    const fields = {}
    for (const [name, value] of new FormData(faultForm)) fields[name] = value
    send(root, 'fault', fields)
  })
  const instanceForm = root.querySelector('[data-form="instance"]')
  instanceForm.addEventListener('submit', (event) => {
    event.preventDefault()
    send(root, 'instance', { name: instanceForm.elements.name.value })
  })
  const collapse = field(root, 'collapse')
  collapse.addEventListener('click', () => {
    const collapsed = root.classList.toggle('collapsed')
    collapse.setAttribute('aria-expanded', String(!collapsed))
    collapse.textContent = collapsed ? 'Show details' : 'Hide details'
  })
}

function automaticShown (index) {
  let shown = view.automatics[index]
  if (!shown) {
    const template = document.getElementById('automatic-template')
    const element = template.content.firstElementChild.cloneNode(true)
    element.id = `automatic-${index}`
    field(element, 'collapse').setAttribute('aria-controls', element.id)
    wire(element)
    document.getElementById('automatics').append(element)
    const row = document.getElementById('overview-row-template').content.firstElementChild.cloneNode(true)
    shown = { element, row, data: null, goneSince: null }
    view.automatics[index] = shown
  }
  return shown
}

function keepCount (count) {
  while (view.automatics.length > count) {
    const shown = view.automatics.pop()
    if (shown) {
      shown.element.remove()
      shown.row.remove()
    }
  }
}

function appendLog (entries, replace) {
  const log = document.getElementById('log')
  const atEnd = log.scrollTop + log.clientHeight >= log.scrollHeight - 4
  const items = entries.map((entry) => {
    const item = document.createElement('li')
    if (entry.who) {
      const who = document.createElement('span')
      who.className = 'who'
      who.textContent = entry.who
      item.append(who)
    }
    item.append(entry.text)
    return item
  })
  if (replace) log.replaceChildren(...items)
  else log.append(...items)
  while (log.children.length > LOG_LINES_KEPT) log.firstElementChild.remove()
  if (atEnd || replace) log.scrollTop = log.scrollHeight
}

// Every card and row again, for the feed's state (live or not).
function showEveryState () {
  for (const shown of view.automatics) if (shown && shown.data) showState(shown)
  orderOverview()
  document.getElementById('timeline').classList.toggle('not-live', !view.live)
}

function onSnapshot (snapshot) {
  if (snapshot.run !== runId) {
    // Another run answers at this address now, with a token of its own:
    // the page it serves carries that.
    setLink('restarted', 'The run was restarted: loading its page…')
    window.location.reload()
    return
  }
  // Live from the snapshot on, not from the feed's opening: a feed that
  // opens onto another run is no live view of this one's page.
  view.live = true
  view.notLiveSince = null
  setLink('live', 'Live')
  if (snapshot.title) {
    document.getElementById('title').textContent = snapshot.title
    document.title = snapshot.title
  }
  view.styles = snapshot.styles
  view.faults = new Map(snapshot.faults.map((offer) => [offer.name, offer]))
  keepCount(snapshot.count)
  for (const data of snapshot.automatics) render(automaticShown(data.index), data)
  appendLog(snapshot.log, true)
  showEveryState()
  timelineSoon()
}

function onChange (change) {
  keepCount(change.count)
  for (const data of change.automatics) render(automaticShown(data.index), data)
  appendLog(change.log, false)
  orderOverview()
  timelineSoon()
}

// The timeline: the run's SVG, inline so that its hover texts show. What
// could run in it (scripts, handlers, links elsewhere, foreign content) is
// removed before it is placed, although the run draws none of it.
function cleanSvg (text) {
  const parsed = new DOMParser().parseFromString(text, 'image/svg+xml')
  const svg = parsed.documentElement
  if (!svg || svg.nodeName !== 'svg' || parsed.getElementsByTagName('parsererror').length) return null
  for (const element of svg.querySelectorAll('script, foreignObject, iframe, a, use, image, style')) element.remove()
  for (const element of [svg, ...svg.querySelectorAll('*')]) {
    for (const attribute of [...element.attributes]) {
      if (/^on/i.test(attribute.name) || /href$/i.test(attribute.name) || attribute.name === 'style') {
        element.removeAttribute(attribute.name)
      }
    }
  }
  return document.importNode(svg, true)
}

let timelineTimer = null
let timelineDrawnAt = 0

async function drawTimeline () {
  timelineTimer = null
  timelineDrawnAt = Date.now()
  try {
    const response = await fetch('/timeline.svg')
    if (!response.ok) return
    const svg = cleanSvg(await response.text())
    if (svg) document.getElementById('timeline').replaceChildren(svg)
  } catch (error) {
    // The run is gone: the timeline stays as it was, greyed.
  }
}

function timelineSoon () {
  if (timelineTimer !== null || document.visibilityState !== 'visible') return
  const wait = Math.max(0, TIMELINE_AT_MOST_MS - (Date.now() - timelineDrawnAt))
  timelineTimer = setTimeout(drawTimeline, wait)
}

document.addEventListener('visibilitychange', () => { if (view.live) timelineSoon() })

// The live feed: one WebSocket per page (it takes none of the browser's
// few connections per address), one way: the run sends, the page listens.
// A page that hears nothing, not even a beat, for two beats' time takes
// the link for lost and opens it again.
const BEAT_LOST_MS = 25000
const RECONNECT_MS = 1000
const REFUSED_RETRY_MS = 5000
let socket = null
let lastHeard = 0

function feedLost (state, text) {
  if (view.live) {
    view.live = false
    view.notLiveSince = lastHeard ? clockAt(lastHeard) : clockNow()
  }
  setLink(state, text.replace('{since}', view.notLiveSince || clockNow()))
  showEveryState()
}

function clockAt (ms) {
  const at = new Date(ms)
  return [at.getHours(), at.getMinutes(), at.getSeconds()].map((n) => String(n).padStart(2, '0')).join(':')
}

function connect () {
  const url = `${window.location.protocol === 'https:' ? 'wss' : 'ws'}://${window.location.host}/live`
  socket = new WebSocket(url)
  const own = socket
  own.addEventListener('message', (event) => {
    lastHeard = Date.now()
    const message = JSON.parse(event.data)
    if (message.snapshot) onSnapshot(message.snapshot)
    else if (message.change) onChange(message.change)
    else if (message.beat) { /* the link is alive */ }
    else if (message.refused) feedLost('refused', `Not served: ${message.refused}`)
  })
  own.addEventListener('close', () => {
    if (socket !== own) return
    socket = null
    const refused = document.getElementById('link').dataset.state === 'refused'
    if (!refused) {
      feedLost('reconnecting', 'Not live since {since}: the run does not answer (it ended, or the link is lost); reconnecting…')
    }
    // A page turned away waits longer before it asks again.
    setTimeout(connect, refused ? REFUSED_RETRY_MS : RECONNECT_MS)
  })
}

setInterval(() => {
  if (socket && socket.readyState === WebSocket.OPEN && lastHeard && Date.now() - lastHeard > BEAT_LOST_MS) {
    socket.close()
  }
}, 5000)

connect()
