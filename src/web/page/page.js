// SPDX-License-Identifier: MIT
// The generator's page: the state as the server reports it, "Set" and "Read" as in the
// window, the output switch, the two point memories. Every value goes to the server as
// typed; the server holds it to the instrument's limits and says what it held.
"use strict";

const kTokenKey = "tg5740-token";
const kFrequencyUnits = [["Hz", 1], ["kHz", 1e3], ["MHz", 1e6]];
const kMemories = ["4k", "16k"];
const kPointMax = 2047;

let g_names = [];
let g_state = {};
let g_busy = false;
const g_memory = { "4k": null, "16k": null };
const g_preview = { "4k": false, "16k": false };
// The file loaded into each memory, read again when a choice of how to fit it changes.
const g_files = { "4k": null, "16k": null };

const $ = (id) => document.getElementById(id);

function frequencyNames() {
  return g_names.filter((n) => n.unit === "Hz").map((n) => n.name);
}

function fieldOf(name) {
  return name === "unit" ? $("unit-select") : $(name);
}

function numberText(v) {
  return String(Number(v.toPrecision(12)));
}

// --- talking to the server -------------------------------------------------------------

function tokenHeaders() {
  const token = sessionStorage.getItem(kTokenKey);
  return token ? { "X-TG5740-Token": token } : {};
}

function askToken(why) {
  return new Promise((resolve) => {
    const dialog = $("token-dialog");
    $("token-why").textContent = why;
    $("token").value = "";
    dialog.addEventListener("close", () => {
      const token = $("token").value.trim();
      if (dialog.returnValue === "ok" && token) {
        sessionStorage.setItem(kTokenKey, token);
        resolve(true);
      } else {
        resolve(false);
      }
    }, { once: true });
    dialog.showModal();
    $("token").focus();
  });
}

// One request; the answer's JSON, or an Error with the server's reason. A refused token
// asks for one and tries once more.
async function api(method, path, body, type) {
  for (let attempt = 0; attempt < 2; ++attempt) {
    const headers = Object.assign({}, tokenHeaders());
    let payload;
    if (body !== undefined) {
      headers["Content-Type"] = type || "application/json";
      payload = type ? body : JSON.stringify(body);
    }
    const response = await fetch(path, { method, headers, body: payload, cache: "no-store" });
    const text = await response.text();
    let answer = {};
    try {
      answer = text ? JSON.parse(text) : {};
    } catch (e) {
      answer = { error: text };
    }
    if (response.status === 401 && attempt === 0) {
      sessionStorage.removeItem(kTokenKey);
      if (await askToken(answer.error || "This change needs the server's token.")) {
        continue;
      }
    }
    if (!response.ok) {
      const error = new Error(answer.error || response.status + " " + response.statusText);
      error.answer = answer;
      throw error;
    }
    return answer;
  }
  throw new Error("no token given: nothing was changed");
}

function showError(text) {
  $("error").textContent = text || "";
}

function showHint(lines) {
  $("hint").textContent = (lines || []).join("\n");
}

// --- the state ---------------------------------------------------------------------------

function showIdentity(identity) {
  if (!identity) {
    return;
  }
  $("unit").textContent = identity.unit || "signal generator";
  $("id-version").textContent = identity.version || "–";
  $("id-device").textContent = identity.device || "–";
  $("id-baud").textContent = identity.baud ? identity.baud + " Bd" : "–";
  const answers = $("id-answers");
  answers.textContent = identity.answering ? "yes" : "no";
  answers.className = identity.answering ? "answers-yes" : "answers-no";
}

function frequencyUnitFor(hz) {
  let unit = kFrequencyUnits[0];
  for (const u of kFrequencyUnits) {
    if (Math.abs(hz) >= u[1]) {
      unit = u;
    }
  }
  return unit;
}

// The fields take the state, except those the user is typing into (`force` for all).
function showState(state, force) {
  g_state = state || {};
  const frequencies = frequencyNames();
  for (const n of g_names) {
    const field = fieldOf(n.name);
    if (!field || !(n.name in g_state) || (!force && field.classList.contains("dirty"))) {
      continue;
    }
    const value = g_state[n.name];
    field.classList.remove("dirty");
    if (n.name === "output") {
      const on = value === "on";
      field.setAttribute("aria-pressed", on ? "true" : "false");
      $("output-state").textContent = on ? "on" : "off";
    } else if (frequencies.includes(n.name)) {
      const unitField = $(n.name + "-unit");
      const unit = frequencyUnitFor(value);
      unitField.value = unit[0];
      field.value = numberText(value / unit[1]);
    } else if (field.tagName === "SELECT") {
      field.value = String(value);
    } else {
      field.value = typeof value === "number" ? numberText(value) : String(value);
    }
  }
  showFieldUse();
}

// Fields that the state does not use are greyed, as the window greys its frames.
function showFieldUse() {
  const am = $("am").value !== "off";
  const keying = $("keying").value;
  const sweep = $("sweep").value !== "off";
  $("depth").disabled = !am;
  for (const id of ["carrier", "hop", "carrier-unit", "hop-unit"]) {
    $(id).disabled = keying !== "fsk";
  }
  for (const id of ["phase0", "phase1"]) {
    $(id).disabled = keying !== "psk";
  }
  for (const id of ["start", "stop", "time", "start-unit", "stop-unit"]) {
    $(id).disabled = !sweep;
  }
}

function fieldValue(n) {
  const field = fieldOf(n.name);
  if (frequencyNames().includes(n.name)) {
    return field.value.trim() + $(n.name + "-unit").value;
  }
  return field.value.trim();
}

// What "Set" sends: the fields changed since the state was shown, or all of them when none
// was, as the window's "Set" sends the whole state again.
function changedDocument() {
  const all = {};
  const changed = {};
  for (const n of g_names) {
    const field = fieldOf(n.name);
    if (!field || n.name === "output" || field.disabled) {
      continue;
    }
    all[n.name] = fieldValue(n);
    if (field.classList.contains("dirty")) {
      changed[n.name] = all[n.name];
    }
  }
  return Object.keys(changed).length > 0 ? changed : all;
}

function setBusy(busy) {
  g_busy = busy;
  for (const id of ["set", "read", "output", "m4k-read", "m16k-read", "m4k-send", "m16k-send"]) {
    $(id).disabled = busy;
  }
}

async function run(work) {
  if (g_busy) {
    return;
  }
  showError("");
  setBusy(true);
  try {
    await work();
  } catch (e) {
    showError(e.message);
    if (e.answer && e.answer.state) {
      showState(e.answer.state, false);
    }
  } finally {
    setBusy(false);
  }
}

function applyAnswer(answer) {
  showIdentity(answer.identity);
  showState(answer.state, true);
  const held = [].concat(answer.changes || [], answer.kept || []);
  showHint(held.concat(answer.hints || []));
  for (const field of document.querySelectorAll("input.held")) {
    field.classList.remove("held");
  }
  for (const line of held) {
    const name = line.split(":")[0];
    const field = fieldOf(name);
    if (field) {
      field.classList.add("held");
    }
  }
}

function sendSettings() {
  return run(async () => applyAnswer(await api("POST", "/api/state", changedDocument())));
}

function readSettings() {
  return run(async () => applyAnswer(await api("POST", "/api/read")));
}

function switchOutput() {
  const on = $("output").getAttribute("aria-pressed") === "true";
  return run(async () => applyAnswer(await api("POST", "/api/state", { output: on ? "off" : "on" })));
}

// --- the point memories ----------------------------------------------------------------

function drawMemory(memory) {
  const canvas = $("m" + memory + "-canvas");
  const context = canvas.getContext("2d");
  const points = g_memory[memory];
  const w = canvas.width;
  const h = canvas.height;
  context.fillStyle = "#0d1117";
  context.fillRect(0, 0, w, h);
  context.strokeStyle = "#30363d";
  context.beginPath();
  context.moveTo(0, h / 2);
  context.lineTo(w, h / 2);
  context.stroke();
  if (!points || points.length === 0) {
    return;
  }
  context.strokeStyle = g_preview[memory] ? "#f0b400" : "#3fb950";
  context.lineWidth = 1.5;
  context.beginPath();
  // One line per column: the lowest and highest point that falls into it.
  const perColumn = points.length / w;
  for (let x = 0; x < w; ++x) {
    const from = Math.floor(x * perColumn);
    const to = Math.max(from + 1, Math.floor((x + 1) * perColumn));
    let low = kPointMax;
    let high = -kPointMax;
    for (let i = from; i < to && i < points.length; ++i) {
      low = Math.min(low, points[i]);
      high = Math.max(high, points[i]);
    }
    const y = (v) => h / 2 - (v / kPointMax) * (h / 2 - 2);
    if (x === 0) {
      context.moveTo(x, y(points[0]));
    }
    context.lineTo(x + 0.5, y(high));
    context.lineTo(x + 0.5, y(low));
  }
  context.stroke();
}

function showMemory(memory, points, note, preview) {
  g_memory[memory] = points;
  g_preview[memory] = preview;
  const noteField = $("m" + memory + "-note");
  noteField.textContent = note;
  noteField.classList.toggle("preview", preview);
  drawMemory(memory);
}

function showProgress(progress) {
  const box = $("transfer");
  if (!progress || progress.finished) {
    box.hidden = true;
    return;
  }
  box.hidden = false;
  const what = progress.direction === "send" ? "Sending" : "Reading";
  $("transfer-label").textContent =
    what + " the " + progress.memory.toUpperCase() + " memory: point " + progress.done + " of " + progress.total;
  $("transfer-progress").max = progress.total;
  $("transfer-progress").value = progress.done;
}

function readMemory(memory) {
  return run(async () => {
    const answer = await api("GET", "/api/memory/" + memory);
    showMemory(memory, answer.points, answer.points.length + " points read from the instrument.", false);
  });
}

function sendMemory(memory) {
  const points = g_memory[memory];
  if (!points) {
    showError("Nothing to send: read the memory or load a file first.");
    return Promise.resolve();
  }
  return run(async () => {
    try {
      const answer = await api("POST", "/api/memory/" + memory, { points });
      showMemory(memory, points, answer.sent + " points sent to the instrument.", false);
      showHint(answer.hints || []);
    } catch (e) {
      // A stopped or failed send: the points stay shown, and "Send" sends them again.
      $("m" + memory + "-note").textContent = e.message + ". Not sent whole: \"Send\" sends the points shown again.";
      throw e;
    }
  });
}

function downloadMemory(memory) {
  const points = g_memory[memory];
  if (!points) {
    showError("Nothing to download: read the memory or load a file first.");
    return;
  }
  const lines = ["address,value"];
  points.forEach((v, i) => lines.push(i + "," + v));
  const link = document.createElement("a");
  link.href = URL.createObjectURL(new Blob([lines.join("\n") + "\n"], { type: "text/csv" }));
  link.download = "tg5740-" + memory + ".csv";
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 1000);
}

// A file is read and fitted by the server, as `tg5740ctl memory import` does, without
// anything going to the instrument, and shown as a preview that "Send" then sends. It is
// read again when a choice of how to fit it changes; a file the server cannot read changes
// nothing shown.
function importQuery(memory, fresh) {
  const query = new URLSearchParams();
  const channel = $("m" + memory + "-channel");
  if (!fresh && channel.value) {
    query.set("channel", channel.value);
  }
  query.set("resample", $("m" + memory + "-resample").value);
  const scale = $("m" + memory + "-scale").value;
  query.set("scale", scale === "factor" ? $("m" + memory + "-factor").value.trim() : scale);
  return query.toString();
}

async function loadMemoryFile(memory, fresh) {
  const file = g_files[memory];
  if (!file) {
    return;
  }
  const error = $("m" + memory + "-import-error");
  error.textContent = "";
  try {
    const answer = await api("POST", "/api/memory/" + memory + "/import?" + importQuery(memory, fresh),
      file, "application/octet-stream");
    const channel = $("m" + memory + "-channel");
    channel.replaceChildren(...answer.channels.map((name, i) => new Option(name, String(i + 1))));
    channel.value = String(answer.channel);
    channel.disabled = answer.channels.length < 2;
    $("m" + memory + "-import").hidden = false;
    $("m" + memory + "-found").textContent =
      file.name + ": " + answer.found + ". Read: " + answer.channels[answer.channel - 1] + ", fitted as " +
      answer.fit + ".";
    showMemory(memory, answer.points, "Preview of " + file.name + " (" + answer.points.length +
      " points" + (answer.held ? ", " + answer.held + " held to ±2047" : "") + "): not sent yet.", true);
  } catch (e) {
    error.textContent = file.name + ": " + e.message + ". Nothing was changed.";
  }
}
// --- the change feed ---------------------------------------------------------------------

function openFeed() {
  const scheme = location.protocol === "https:" ? "wss://" : "ws://";
  const feed = new WebSocket(scheme + location.host + "/api/feed");
  feed.addEventListener("message", (event) => {
    const message = JSON.parse(event.data);
    if (message.type === "state") {
      showIdentity(message.identity);
      showState(message.state, false);
    } else if (message.type === "progress") {
      showProgress(message);
    }
  });
  feed.addEventListener("close", () => setTimeout(openFeed, 2000));
}

// --- start ---------------------------------------------------------------------------------

function fillChoices(select, words) {
  select.replaceChildren(...words.map((w) => new Option(w, w)));
}

async function start() {
  const names = await api("GET", "/api/names");
  g_names = names.names;
  for (const n of g_names) {
    const field = fieldOf(n.name);
    if (field && field.tagName === "SELECT" && n.words) {
      fillChoices(field, n.words);
    }
    const limits = $(n.name + "-limits");
    if (limits) {
      limits.textContent = n.numbers;
    }
  }
  for (const select of document.querySelectorAll("select[data-unit-of]")) {
    fillChoices(select, kFrequencyUnits.map((u) => u[0]));
  }
  for (const field of document.querySelectorAll("#settings input, #settings select")) {
    field.addEventListener("input", () => {
      field.classList.add("dirty");
      const of = field.dataset.unitOf;
      if (of) {
        $(of).classList.add("dirty");
      }
      showFieldUse();
    });
  }
  $("settings").addEventListener("submit", (event) => {
    event.preventDefault();
    sendSettings();
  });
  $("read").addEventListener("click", readSettings);
  $("output").addEventListener("click", switchOutput);
  $("cancel").addEventListener("click", () => api("POST", "/api/cancel").catch((e) => showError(e.message)));
  for (const memory of kMemories) {
    $("m" + memory + "-read").addEventListener("click", () => readMemory(memory));
    $("m" + memory + "-send").addEventListener("click", () => sendMemory(memory));
    $("m" + memory + "-download").addEventListener("click", () => downloadMemory(memory));
    $("m" + memory + "-file").addEventListener("change", (event) => {
      if (event.target.files.length > 0) {
        g_files[memory] = event.target.files[0];
        loadMemoryFile(memory, true);
      }
    });
    const factor = $("m" + memory + "-factor");
    for (const id of ["-channel", "-resample", "-scale"]) {
      $("m" + memory + id).addEventListener("change", () => {
        factor.disabled = $("m" + memory + "-scale").value !== "factor";
        loadMemoryFile(memory, false);
      });
    }
    factor.addEventListener("change", () => loadMemoryFile(memory, false));
    drawMemory(memory);
  }
  const answer = await api("GET", "/api/state");
  showIdentity(answer.identity);
  showState(answer.state, true);
  openFeed();
  document.body.dataset.ready = "true";
}

start().catch((e) => showError(e.message));
