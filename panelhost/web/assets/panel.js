// The Deckcue status panel: follows the run through its live feed
// (a snapshot, then changes) and sends the operator's actions as forms,
// each with the run's token. Every value from the run is set as text, never
// as markup.
'use strict'

const token = document.querySelector('meta[name="deckcue-token"]').content
const runId = document.querySelector('meta[name="deckcue-run"]').content

const TIMELINE_REFRESH_MS = 5000
const LOG_LINES_KEPT = 200
// The meters' full scale: four hours, or more when a disk holds more.
const FULL_RECORD_SECONDS = 14400

const view = {
  styles: { statesheets: {}, pixmaps: {} },
  faults: new Map(),       // name -> offer {name, label, arguments}
  automatics: [],          // by index: {element, data}
  largestRemaining: new Map()
}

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

function render (root, data) {
  root.dataset.automatic = data.composite
  field(root, 'composite').textContent = data.composite || '(no composite named yet)'

  const state = field(root, 'state')
  state.hidden = data.state === null
  state.textContent = data.state === null ? '' : data.state
  const major = data.state === 'MajorError'
  state.classList.toggle('major', major)
  root.classList.toggle('major', major)
  field(root, 'notRunning').hidden = data.alive

  const flag = field(root, 'flag')
  flag.textContent = data.flag.code === '' ? '—' : data.flag.code
  flag.classList.toggle('ok', data.flag.code === '0')
  flag.classList.toggle('alarm', data.flag.code !== '' && data.flag.code !== '0')
  field(root, 'meaning').textContent = data.flag.meaning
  field(root, 'message').textContent = data.flag.message
  field(root, 'summary').textContent = data.recorder.summary
  // While the deck's link is down its values are what it said before the loss.
  const since = data.recorder.lastKnownSince
  for (const name of ['lastKnown', 'lastKnownDisks']) {
    const note = field(root, name)
    note.hidden = since === null || since === undefined
    note.textContent = note.hidden ? '' : `Last known values: the link to the deck was lost at ${since}`
  }
  for (const part of root.querySelectorAll('.recorder-part')) {
    part.classList.toggle('stale', !field(root, 'lastKnown').hidden)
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
    showLamp(lamp, property(data, lamp.dataset.control, 'statesheet'))
  }
  for (const element of root.querySelectorAll('.pixmap[data-control]')) {
    showPixmap(element, property(data, element.dataset.control, 'pixmap'))
  }
  fillControlsTable(field(root, 'controls'), data)
  offerFaults(root, data.recorder.faults)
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
    showResult(root, false, `Not sent: ${error.message}`)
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
}

function automaticElement (index) {
  let shown = view.automatics[index]
  if (!shown) {
    const template = document.getElementById('automatic-template')
    const element = template.content.firstElementChild.cloneNode(true)
    wire(element)
    document.getElementById('automatics').append(element)
    shown = { element }
    view.automatics[index] = shown
  }
  return shown.element
}

function keepCount (count) {
  while (view.automatics.length > count) view.automatics.pop().element.remove()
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

function onSnapshot (snapshot) {
  if (snapshot.run !== runId) {
    // Another run answers at this address now, with a token of its own:
    // the page it serves carries that.
    setLink('restarted', 'The run was restarted: loading its page…')
    window.location.reload()
    return
  }
  // Live from the snapshot on, not from the stream's opening: a stream that
  // opens onto another run is no live view of this one's page.
  setLink('live', 'Live')
  if (snapshot.title) {
    document.getElementById('title').textContent = snapshot.title
    document.title = snapshot.title
  }
  view.styles = snapshot.styles
  view.faults = new Map(snapshot.faults.map((offer) => [offer.name, offer]))
  keepCount(snapshot.count)
  for (const data of snapshot.automatics) render(automaticElement(data.index), data)
  appendLog(snapshot.log, true)
}

function onChange (change) {
  keepCount(change.count)
  for (const data of change.automatics) render(automaticElement(data.index), data)
  appendLog(change.log, false)
}

// The live feed: one WebSocket per page (it takes none of the browser's
// few connections per address). Each beat is answered, so that the run
// frees a page gone without a word; a page that hears nothing for two
// beats' time takes the link for lost and opens it again.
const BEAT_LOST_MS = 25000
const RECONNECT_MS = 1000
let socket = null
let lastHeard = 0

function connect () {
  const url = `${window.location.protocol === 'https:' ? 'wss' : 'ws'}://${window.location.host}/live`
  socket = new WebSocket(url)
  const own = socket
  own.addEventListener('message', (event) => {
    lastHeard = Date.now()
    const message = JSON.parse(event.data)
    if (message.snapshot) onSnapshot(message.snapshot)
    else if (message.change) onChange(message.change)
    else if (message.beat) own.send('beat')
    else if (message.refused) setLink('refused', `Not served: ${message.refused}`)
  })
  own.addEventListener('close', () => {
    if (socket !== own) return
    socket = null
    if (document.getElementById('link').dataset.state !== 'refused') {
      setLink('reconnecting', 'Connection lost: reconnecting…')
    }
    setTimeout(connect, RECONNECT_MS)
  })
}

setInterval(() => {
  if (socket && socket.readyState === WebSocket.OPEN && lastHeard && Date.now() - lastHeard > BEAT_LOST_MS) {
    socket.close()
  }
}, 5000)

function refreshTimeline () {
  if (document.visibilityState !== 'visible') return
  const image = document.getElementById('timeline')
  image.src = `/timeline.svg?at=${Date.now()}`
}

connect()
setInterval(refreshTimeline, TIMELINE_REFRESH_MS)
