// The band editor: the stage as the program shows it, pads dragged into place, pictures dropped
// for new pads and a new background, each pad's note and names, a pad struck to see and hear
// it, undo, and the band saved as a .zip the desktop programs take.
import { zipSync } from '../fflate.js';
import { FIRST_NOTE, LAST_NOTE, SCREEN_HEIGHT, SCREEN_WIDTH, drumName } from '../band.js';
import { Screen } from '../screen.js';
import { pickerKeys } from '../keys.js';
import { BandModel, LAYOUT_NAME } from './model.js';
import { backgroundImage, decodeImage, litImage, padImage, resized } from './convert.js';

const NOTE_ON = 0x99;
const NOTE_OFF = 0x89;

const element = (tag, props = {}, ...children) => {
  const e = Object.assign(document.createElement(tag), props);
  e.append(...children);
  return e;
};
const button = (text, onClick, props = {}) => element('button', { type: 'button', textContent: text, onclick: onClick, ...props });
const picker = (text, onFiles, props = {}) => {
  const input = element('input', { type: 'file', accept: 'image/png,image/jpeg,image/gif,image/webp', ...props });
  input.addEventListener('change', async () => {
    const files = [...input.files];
    input.value = '';
    await onFiles(files);
  });
  return pickerKeys(element('label', { className: 'picker' }, text, input));
};

export class BandEditor {
  // root: the editor's section; hooks: sound(bytes) sends a message to the synthesizer,
  // done(files, name) hands the edited band to the page.
  constructor(root, hooks) {
    this.root = root;
    this.hooks = hooks;
    this.model = new BandModel();
    this.selected = null;
    this.struck = new Set();
    this.drag = null;
    this.build();
  }

  get open() {
    return !this.root.hidden;
  }

  build() {
    this.canvas = element('canvas', { width: 640, height: 480, tabIndex: 0, className: 'editor-stage',
      ariaLabel: 'The band: drag a pad to move it, arrow keys move the chosen pad, drop pictures here' });
    this.screen = new Screen(this.canvas);
    this.message = element('p', { className: 'editor-message', role: 'status' });
    this.padChoice = element('select', { title: 'Pad', onchange: () => this.select(this.model.pads[this.padChoice.selectedIndex]) });
    this.note = element('select', { title: 'Note' });
    for (let n = FIRST_NOTE; n <= LAST_NOTE; ++n) this.note.append(new Option(`${n} ${drumName(n)}`, String(n)));
    this.note.onchange = () => this.tell(this.model.setNote(this.selected, Number(this.note.value)));
    this.names = ['resting', 'struck'].map((which) => element('input', { type: 'text', title: `The ${which} picture's name`,
      onchange: (e) => this.tell(this.model.rename(this.selected, which, e.target.value.trim())) }));
    this.coordinates = ['x', 'y'].map((axis) => element('input', { type: 'number', title: `Column (x) and row (y)`,
      className: 'coordinate', onchange: (e) => this.moveBy(axis, Number(e.target.value) - this.selected[axis]) }));
    this.strikeButton = button('Strike', null, { title: 'Hold to see and hear the pad struck' });
    for (const [type, on] of [['pointerdown', true], ['pointerup', false], ['pointerleave', false], ['keydown', true], ['keyup', false]])
      this.strikeButton.addEventListener(type, (e) => {
        if (e.type.startsWith('key') && e.key !== ' ' && e.key !== 'Enter') return;
        if (e.type === 'keydown' && e.repeat) return;
        this.strike(this.selected, on);
      });
    this.padPanel = element('fieldset', { className: 'editor-pad' }, element('legend', { textContent: 'Pad' }),
      this.padChoice, element('label', {}, 'Note ', this.note),
      element('label', {}, 'At ', this.coordinates[0], ' ', this.coordinates[1]),
      element('label', {}, 'Resting picture ', this.names[0]), element('label', {}, 'Struck picture ', this.names[1]),
      this.strikeButton, picker('New struck picture…', (files) => this.replaceStruck(files[0])),
      button('Remove pad', () => this.removeSelected()));
    this.bandName = element('input', { type: 'text', value: 'band', size: 12, title: 'The name of the band, and of its .zip' });
    this.undoButton = button('Undo', () => this.undo(), { id: 'edit-undo' });
    this.root.replaceChildren(
      element('div', { className: 'editor-tools' },
        picker('Add pad…', (files) => this.addPads(files, SCREEN_WIDTH / 2, SCREEN_HEIGHT / 2), { multiple: true }),
        picker('New background…', (files) => this.newBackground(files[0])),
        this.undoButton, element('label', {}, 'Band name ', this.bandName),
        button('Save band', () => this.save(), { id: 'save-band' }),
        button('Done', () => this.close(), { id: 'edit-done' })),
      element('p', { className: 'editor-help', textContent:
        'Drag a pad to move it; drop a picture on the stage for a new pad there, or one as large as the screen for a new background.' }),
      element('div', { className: 'editor-body' }, element('div', { className: 'editor-frame' }, this.canvas), this.padPanel),
      this.message);
    this.canvas.addEventListener('pointerdown', (e) => this.pointerDown(e));
    this.canvas.addEventListener('pointermove', (e) => this.pointerMove(e));
    for (const type of ['pointerup', 'pointercancel']) this.canvas.addEventListener(type, () => this.pointerUp());
    this.canvas.addEventListener('keydown', (e) => this.key(e));
    this.root.addEventListener('dragover', (e) => { e.preventDefault(); e.stopPropagation(); });
    this.root.addEventListener('drop', (e) => this.dropped(e));
  }

  // Opens on the band of `files` (name -> bytes), its layout `layoutName`.
  show(files, layoutName, name) {
    const { model, faults } = BandModel.open(files, layoutName);
    this.model = model;
    this.selected = null;
    this.struck.clear();
    this.bandName.value = name;
    this.root.hidden = false;
    this.fit();
    this.select(model.pads[0] ?? null);
    this.tell(faults.length ? faults.join('; ') : null);
    this.canvas.focus();
  }

  close() {
    this.releaseStrikes();
    this.root.hidden = true;
    this.hooks.done(this.model.files(), this.bandName.value.trim() || 'band');
  }

  // The largest whole scale that leaves room for the pad's panel beside it on a wide screen
  // (under it on a narrow one) and for the tools above it.
  fit() {
    const dpr = window.devicePixelRatio || 1;
    const wide = this.root.clientWidth >= 800;
    const width = this.root.clientWidth - (wide ? this.padPanel.offsetWidth + 16 : 0);
    this.screen.fit(width * dpr, (window.innerHeight - 180) * dpr);
    this.canvas.style.width = `${this.canvas.width / dpr}px`;
    this.canvas.style.height = `${this.canvas.height / dpr}px`;
    this.redraw();
  }

  tell(text) {
    this.message.textContent = text ?? '';
    this.message.classList.toggle('err', Boolean(text));
    this.refresh();
  }

  refresh() {
    const { pads } = this.model;
    if (!pads.includes(this.selected)) this.selected = pads.find((p) => p.note === this.selected?.note) ?? pads[0] ?? null;
    this.padChoice.replaceChildren(...pads.map((p) => new Option(`${p.note} ${drumName(p.note)}`)));
    const pad = this.selected;
    this.padPanel.disabled = pad === null;
    if (pad) {
      this.padChoice.selectedIndex = pads.indexOf(pad);
      this.note.value = String(pad.note);
      this.names[0].value = pad.resting;
      this.names[1].value = pad.struck;
      this.coordinates[0].value = pad.x;
      this.coordinates[1].value = pad.y;
    }
    this.undoButton.disabled = this.model.history.length === 0;
    this.redraw();
  }

  redraw() {
    this.screen.fresh = true;
    const dac = this.model.palette;
    this.screen.draw(this.model.frame(this.struck), dac);
    const pad = this.selected;
    if (!pad) return;
    const { width, height } = this.model.size(pad);
    const sx = this.canvas.width / SCREEN_WIDTH, sy = this.canvas.height / SCREEN_HEIGHT;
    const context = this.screen.context;
    context.strokeStyle = '#ff0';
    context.setLineDash([4, 3]);
    context.lineWidth = 2;
    context.strokeRect(pad.x * sx - 1, pad.y * sy - 1, width * sx + 2, height * sy + 2);
  }

  select(pad) {
    this.selected = pad;
    this.refresh();
  }

  // The stage pixel under a point of the canvas.
  stagePoint(event) {
    const box = this.canvas.getBoundingClientRect();
    return { x: ((event.clientX - box.left) / box.width) * SCREEN_WIDTH,
      y: ((event.clientY - box.top) / box.height) * SCREEN_HEIGHT };
  }

  pointerDown(event) {
    const at = this.stagePoint(event);
    const pad = this.model.padAt(Math.floor(at.x), Math.floor(at.y));
    this.select(pad ?? this.selected);
    if (!pad) return;
    event.preventDefault();
    this.canvas.setPointerCapture(event.pointerId);
    this.model.remember();
    this.drag = { pad, dx: at.x - pad.x, dy: at.y - pad.y, moved: false };
  }

  pointerMove(event) {
    if (!this.drag) return;
    const at = this.stagePoint(event);
    const { pad, dx, dy } = this.drag;
    const before = [pad.x, pad.y];
    this.model.moveTo(pad, Math.floor(at.x - dx + 0.5), Math.floor(at.y - dy + 0.5));
    if (before[0] !== pad.x || before[1] !== pad.y) this.drag.moved = true;
    this.refresh();
  }

  pointerUp() {
    if (!this.drag) return;
    const { pad, moved } = this.drag;
    this.drag = null;
    if (!moved) this.model.history.pop();  // a click only chose the pad
    else this.model.place(pad);
    this.refresh();
  }

  moveBy(axis, by) {
    const pad = this.selected;
    if (!pad || !Number.isFinite(by) || by === 0) return this.refresh();
    this.model.remember();
    this.model.moveTo(pad, pad.x + (axis === 'x' ? by : 0), pad.y + (axis === 'y' ? by : 0));
    this.model.place(pad);
    this.tell(null);
  }

  key(event) {
    const steps = { ArrowLeft: ['x', -1], ArrowRight: ['x', 1], ArrowUp: ['y', -1], ArrowDown: ['y', 1] };
    if (event.key in steps) {
      event.preventDefault();
      const [axis, step] = steps[event.key];
      this.moveBy(axis, step * (event.shiftKey ? 10 : 1));
    } else if ((event.key === 'z' || event.key === 'Z') && (event.ctrlKey || event.metaKey)) {
      event.preventDefault();
      this.undo();
    } else if (event.key === ' ' && !event.repeat) {
      event.preventDefault();
      this.strike(this.selected, true);
      this.canvas.addEventListener('keyup', () => this.strike(this.selected, false), { once: true });
    }
  }

  undo() {
    this.releaseStrikes();
    this.tell(this.model.undo());
  }

  strike(pad, on) {
    if (!pad || on === this.struck.has(pad.note)) return;
    if (on) this.struck.add(pad.note);
    else this.struck.delete(pad.note);
    this.hooks.sound(on ? [NOTE_ON, pad.note, 100] : [NOTE_OFF, pad.note, 0]);
    this.redraw();
  }

  releaseStrikes() {
    for (const note of [...this.struck]) this.strike(this.model.pads.find((p) => p.note === note), false);
    this.struck.clear();
  }

  removeSelected() {
    if (!this.selected) return;
    this.model.removePad(this.selected);
    this.selected = null;
    this.tell(null);
  }

  async images(files) {
    const out = [];
    for (const file of files) {
      try {
        out.push({ file, image: await decodeImage(file) });
      } catch (e) {
        this.tell(e.message);
      }
    }
    return out;
  }

  // Each picture a pad of its own; two dropped together, one pad: the first resting, the second struck.
  async addPads(files, x, y) {
    const images = await this.images(files);
    const groups = images.length === 2 ? [images] : images.map((i) => [i]);
    const notes = [];
    for (const group of groups) {
      const { image, file } = group[0];
      const resting = await padImage(image);
      if (resting !== image)
        notes.push(`${file.name}: ${image.width} x ${image.height} is larger than a pad may be (65535 pixels, on the screen), made ${resting.width} x ${resting.height}`);
      const struck = group[1] ? await resized(group[1].image, resting.width, resting.height) : litImage(resting);
      const made = this.model.addPad(resting, struck, group[0].file.name, x, y);
      if (typeof made === 'string') return this.tell(made);
      this.selected = made;
    }
    if (groups.length) this.tell(notes.length ? notes.join('; ') : null);
  }

  async replaceStruck(file) {
    const pad = this.selected;
    const [got] = await this.images([file]);
    if (!pad || !got) return;
    const { width, height } = this.model.size(pad);
    const resting = pad.source?.resting ?? null;
    this.model.remember();
    pad.source = { resting: resting ?? this.model.imageOf(pad.resting), struck: await resized(got.image, width, height) };
    this.model.place(pad);
    this.tell(null);
  }

  async newBackground(file) {
    const [got] = await this.images([file]);
    if (!got) return;
    this.model.setBackground(await backgroundImage(got.image), file.name);
    this.tell(null);
  }

  async dropped(event) {
    event.preventDefault();
    event.stopPropagation();
    document.body.classList.remove('dragging');
    const files = [...event.dataTransfer.files];
    const point = this.stagePoint(event);
    const at = event.target === this.canvas ? { x: Math.floor(point.x), y: Math.floor(point.y) }
                                            : { x: SCREEN_WIDTH / 2, y: SCREEN_HEIGHT / 2 };
    const images = await this.images(files);
    const large = images.filter(({ image }) => image.width >= SCREEN_WIDTH && image.height >= SCREEN_HEIGHT);
    for (const { file, image } of large) {
      this.model.setBackground(await backgroundImage(image), file.name);
      this.tell(null);
    }
    const small = images.filter((i) => !large.includes(i));
    if (small.length) await this.addPads(small.map((i) => i.file), at.x, at.y);
  }

  // The band as a .zip: the layout and its pictures, at the archive's top.
  save() {
    const entries = {};
    for (const [name, bytes] of this.model.files()) entries[name] = [bytes, { level: name === LAYOUT_NAME ? 6 : 9 }];
    const zip = zipSync(entries);
    const link = element('a', { download: `${this.bandName.value.trim() || 'band'}.zip`,
      href: URL.createObjectURL(new Blob([zip], { type: 'application/zip' })) });
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 60000);
    this.tell(null);
    this.message.textContent = `Saved ${link.download}: ${LAYOUT_NAME} and ${this.model.files().size - 1} pictures.`;
    return zip;
  }
}
