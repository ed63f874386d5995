// Loads every atlas of the export in Phaser 3 and in PixiJS 8, each with its own documented
// calls, builds and plays every tag's animation, draws every frame at a known point and compares
// the canvas with the atlas pixel for pixel; then posts a report to /report.
'use strict';

const problems = [];
const counts = { phaserAnimations: 0, phaserFrames: 0, pixiAnimations: 0, pixiFrames: 0 };

function problem(text) {
  if (problems.length < 40) problems.push(text);
}

async function fetchJson(url) {
  const response = await fetch(url);
  if (!response.ok) throw new Error(`${url}: ${response.status}`);
  return response.json();
}

function loadImage(url) {
  return new Promise((resolve, reject) => {
    const image = new Image();
    image.onload = () => resolve(image);
    image.onerror = () => reject(new Error(`cannot load ${url}`));
    image.src = url;
  });
}

function pixelsOfCanvas(source, width, height) {
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  const context = canvas.getContext('2d', { willReadFrequently: true });
  context.drawImage(source, 0, 0);
  return context.getImageData(0, 0, width, height).data;
}

// The frame's rectangle of the atlas must be on the canvas with the atlas's pivot (the first
// frame's: every frame keeps the actor at the same point of its cell) on (x, y), every colour as
// the atlas has it, and nothing else drawn.
function compareFrame(label, frame, pivot, atlas, pixels, size, x, y) {
  const left = x - Math.round(pivot.x * frame.sourceSize.w) + frame.spriteSourceSize.x;
  const top = y - Math.round(pivot.y * frame.sourceSize.h) + frame.spriteSourceSize.y;
  const r = frame.frame;
  let wrong = 0;
  let first = '';
  for (let py = 0; py < size.h; py++) {
    for (let px = 0; px < size.w; px++) {
      const i = (py * size.w + px) * 4;
      const dx = px - left;
      const dy = py - top;
      const inside = dx >= 0 && dy >= 0 && dx < r.w && dy < r.h;
      const j = inside ? ((r.y + dy) * atlas.width + r.x + dx) * 4 : -1;
      const wantAlpha = inside ? atlas.data[j + 3] : 0;
      let same;
      if (wantAlpha === 0) {
        same = pixels[i + 3] === 0;
      } else {
        same =
          pixels[i + 3] === 255 &&
          pixels[i] === atlas.data[j] &&
          pixels[i + 1] === atlas.data[j + 1] &&
          pixels[i + 2] === atlas.data[j + 2];
      }
      if (!same) {
        if (wrong === 0) {
          const got = Array.from(pixels.slice(i, i + 4));
          const want = inside ? Array.from(atlas.data.slice(j, j + 4)) : [0, 0, 0, 0];
          first = `at ${px},${py} drew ${got} where the atlas has ${want}`;
        }
        wrong++;
      }
    }
  }
  if (wrong > 0) {
    // Where it was drawn, against where it belongs.
    let box = [size.w, size.h, -1, -1];
    for (let py = 0; py < size.h; py++) {
      for (let px = 0; px < size.w; px++) {
        if (pixels[(py * size.w + px) * 4 + 3] === 0) continue;
        box = [Math.min(box[0], px), Math.min(box[1], py), Math.max(box[2], px), Math.max(box[3], py)];
      }
    }
    problem(`${label}: ${wrong} pixels wrong, first ${first}; drawn within ${box}, ` +
            `the frame's box ${[left, top, left + r.w - 1, top + r.h - 1]}`);
  }
}

// Frame names of a tag, from..to.
function namesOf(tag) {
  const names = [];
  for (let i = tag.from; i <= tag.to; i++) names.push(String(i));
  return names;
}

function same(a, b) {
  return JSON.stringify(a) === JSON.stringify(b);
}

function checkPhaser(set, size, at) {
  return new Promise((resolve) => {
    const scene = {
      preload() {
        for (const name of set.names) {
          const doc = set.docs[name][0];
          if (set.paged) {
            this.load.multiatlas(name, `${set.dir}/${name}.json`, `${set.dir}/`);
          } else {
            this.load.aseprite(name, `${set.dir}/${doc.meta.image}`, `${set.dir}/${name}.json`);
            // The plain atlas loader takes the same file.
            this.load.atlas(`${name}-atlas`, `${set.dir}/${doc.meta.image}`,
                            `${set.dir}/${name}.json`);
          }
        }
      },
      create() {
        for (const name of set.names) {
          const tags = set.docs[name].flatMap((doc) => doc.meta.frameTags);
          if (set.paged) {
            // Past one page: the tags' frames by number, as the multi-atlas names them.
            for (const tag of tags) {
              this.anims.create({
                key: tag.name,
                frames: this.anims.generateFrameNames(name, { start: tag.from, end: tag.to }),
                frameRate: 10,
              });
            }
          } else {
            const atlas = this.textures.get(`${name}-atlas`);
            const names = Object.keys(set.frames[name]);
            const missing = names.filter((frame) => !atlas.has(frame));
            if (missing.length > 0 || atlas.getFrameNames().length !== names.length) {
              problem(`Phaser: load.atlas of ${name} lacks frames ${missing}`);
            }
            const made = this.anims.createFromAseprite(name);
            if (made.length !== tags.length) {
              problem(`Phaser: ${name}: ${made.length} animations for ${tags.length} tags`);
            }
          }
          for (const tag of tags) {
            const animation = this.anims.get(tag.name);
            if (!animation) {
              problem(`Phaser: no animation ${tag.name}`);
              continue;
            }
            const want = namesOf(tag);
            const frames = animation.frames.map((f) => f.textureFrame);
            if (!same(frames, want)) problem(`Phaser: ${tag.name} has frames ${frames}`);
            // Played frame by frame, a frame's duration at a time, it shows each in turn.
            const sprite = this.add.sprite(0, 0, name).setVisible(false);
            sprite.play(tag.name);
            const shown = [sprite.frame.name];
            for (let k = 1; k < want.length; k++) {
              sprite.anims.update(0, animation.frames[k - 1].duration || animation.msPerFrame);
              shown.push(sprite.frame.name);
            }
            if (!same(shown, want)) problem(`Phaser: ${tag.name} plays ${shown}, not ${want}`);
            sprite.destroy();
            counts.phaserAnimations++;
          }
        }
        // Every frame drawn alone, one per rendered frame of the game.
        const queue = [];
        for (const name of set.names) {
          for (const frame of Object.keys(set.frames[name])) queue.push([name, frame]);
        }
        const sprite = this.add.sprite(at.x, at.y, queue[0][0], queue[0][1]);
        let index = 0;
        const game = this.game;
        game.events.on('postrender', () => {
          if (index >= queue.length) return;
          const [name, frame] = queue[index];
          const pixels = pixelsOfCanvas(game.canvas, size.w, size.h);
          const f = set.frames[name][frame];
          compareFrame(`Phaser: ${set.dir}/${name} frame ${frame}`, f.entry, set.pivots[name],
                       f.atlas, pixels, size, at.x, at.y);
          counts.phaserFrames++;
          index++;
          if (index < queue.length) {
            sprite.setTexture(queue[index][0], queue[index][1]);
          } else {
            game.events.off('postrender');
            game.destroy(true);
            resolve();
          }
        });
      },
    };
    new Phaser.Game({
      // WebGL, as games run it: the canvas renderer stretches each picture by half a pixel.
      type: Phaser.WEBGL,
      width: size.w,
      height: size.h,
      transparent: true,
      pixelArt: true,
      preserveDrawingBuffer: true,
      banner: false,
      audio: { noAudio: true },
      scene,
    });
  });
}

async function checkPixi(set, size, at) {
  PIXI.TextureSource.defaultOptions.scaleMode = 'nearest';
  const app = new PIXI.Application();
  await app.init({
    width: size.w,
    height: size.h,
    backgroundAlpha: 0,
    antialias: false,
    preserveDrawingBuffer: true,
    autoStart: false,
    sharedTicker: false,
  });
  counts.pixiRenderer = app.renderer.name;
  const urls = set.names.map((name) => `${set.dir}/${name}.json`);
  for (const name of set.names) {
    const sheet = await PIXI.Assets.load(`${set.dir}/${name}.json`);
    // The pages after the first come with it.
    const sheets = [sheet].concat(sheet.linkedSheets);
    if (sheets.length !== set.docs[name].length) {
      problem(`Pixi: ${name}: ${sheets.length} pages for ${set.docs[name].length}`);
      continue;
    }
    const textures = {};
    for (const s of sheets) Object.assign(textures, s.textures);
    for (const [page, doc] of set.docs[name].entries()) {
      for (const tag of doc.meta.frameTags) {
        const animation = sheets[page].animations[tag.name];
        const want = namesOf(tag);
        if (!animation || animation.length !== want.length ||
            animation.some((t, k) => !t || t !== textures[want[k]])) {
          problem(`Pixi: ${tag.name}: the animation is not the tag's frames`);
          continue;
        }
        // Played a frame at a time, it shows each in turn.
        const sprite = new PIXI.AnimatedSprite({ textures: animation, autoUpdate: false });
        sprite.play();
        const shown = [sprite.texture.label];
        for (let k = 1; k < want.length; k++) {
          sprite.update({ deltaTime: 1, deltaMS: 1000 / 60 });
          shown.push(sprite.texture.label);
        }
        if (!same(shown, want)) problem(`Pixi: ${tag.name} plays ${shown}, not ${want}`);
        sprite.destroy();
        counts.pixiAnimations++;
      }
    }
    for (const frame of Object.keys(set.frames[name])) {
      if (!textures[frame]) {
        problem(`Pixi: ${name}: no frame ${frame}`);
        continue;
      }
      const sprite = new PIXI.Sprite(textures[frame]);
      sprite.position.set(at.x, at.y);
      app.stage.removeChildren();
      app.stage.addChild(sprite);
      app.render();
      const pixels = pixelsOfCanvas(app.canvas, size.w, size.h);
      const f = set.frames[name][frame];
      compareFrame(`Pixi: ${set.dir}/${name} frame ${frame}`, f.entry, set.pivots[name], f.atlas,
                   pixels, size, at.x, at.y);
      counts.pixiFrames++;
    }
  }
  // The next set names its frames alike: Pixi keeps one cache for all.
  await PIXI.Assets.unload(urls);
  app.destroy(true);
}

// A folder of atlases, every page read: the JSON files, the pictures and every frame.
async function readSet(dir, size) {
  const set = { dir, names: await fetchJson(`atlases/${dir}`), docs: {}, frames: {}, pivots: {} };
  set.paged = false;
  for (const name of set.names) {
    const first = await fetchJson(`${dir}/${name}.json`);
    const pageNames = [name].concat(
      (first.meta.related_multi_packs || []).map((p) => p.replace(/\.json$/, '')));
    if (pageNames.length > 1) set.paged = true;
    set.docs[name] = [];
    set.frames[name] = {};
    for (const page of pageNames) {
      const doc = page === name ? first : await fetchJson(`${dir}/${page}.json`);
      set.docs[name].push(doc);
      const image = await loadImage(`${dir}/${doc.meta.image}`);
      const atlas = { width: image.width, data: pixelsOfCanvas(image, image.width, image.height) };
      for (const [frame, entry] of Object.entries(doc.frames)) {
        set.frames[name][frame] = { entry, atlas };
        size.w = Math.max(size.w, 2 * entry.sourceSize.w + 8);
        size.h = Math.max(size.h, 2 * entry.sourceSize.h + 8);
      }
    }
    set.pivots[name] = set.frames[name][String(first.meta.frameTags[0].from)].entry.pivot;
  }
  if (set.names.length === 0) problem(`no atlas in ${dir}`);
  return set;
}

async function main() {
  if (typeof Phaser === 'undefined' || typeof PIXI === 'undefined') {
    throw new Error('Phaser or PixiJS did not load');
  }
  const size = { w: 8, h: 8 };
  const sets = [];
  for (const dir of await fetchJson('atlases')) sets.push(await readSet(dir, size));
  // Room for a cell whichever corner its pivot is in.
  const at = { x: size.w / 2, y: size.h / 2 };
  for (const set of sets) {
    await checkPhaser(set, size, at);
    await checkPixi(set, size, at);
    if (set.paged) counts.pagedSets = (counts.pagedSets || 0) + 1;
  }
}

main()
  .catch((error) => problem(`the check failed: ${error && error.stack ? error.stack : error}`))
  .finally(() => {
    const report = { problems, logged: window.logged, counts };
    fetch('report', { method: 'POST', body: JSON.stringify(report) });
  });
