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

function pivotOf(doc) {
  return doc.frames[String(doc.meta.frameTags[0].from)].pivot;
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

function checkPhaser(names, docs, atlases, size, at) {
  return new Promise((resolve) => {
    const scene = {
      preload() {
        for (const name of names) {
          this.load.aseprite(name, `atlas/${docs[name].meta.image}`, `atlas/${name}.json`);
        }
      },
      create() {
        for (const name of names) {
          const tags = docs[name].meta.frameTags;
          const made = this.anims.createFromAseprite(name);
          if (made.length !== tags.length) {
            problem(`Phaser: ${name}: ${made.length} animations for ${tags.length} tags`);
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
              sprite.anims.update(0, docs[name].frames[want[k - 1]].duration);
              shown.push(sprite.frame.name);
            }
            if (!same(shown, want)) problem(`Phaser: ${tag.name} plays ${shown}, not ${want}`);
            sprite.destroy();
            counts.phaserAnimations++;
          }
        }
        // Every frame drawn alone, one per rendered frame of the game.
        const queue = [];
        for (const name of names) {
          for (const frame of Object.keys(docs[name].frames)) queue.push([name, frame]);
        }
        const sprite = this.add.sprite(at.x, at.y, queue[0][0], queue[0][1]);
        let index = 0;
        const game = this.game;
        game.events.on('postrender', () => {
          if (index >= queue.length) return;
          const [name, frame] = queue[index];
          const pixels = pixelsOfCanvas(game.canvas, size.w, size.h);
          compareFrame(`Phaser: ${name} frame ${frame}`, docs[name].frames[frame],
                       pivotOf(docs[name]), atlases[name], pixels, size, at.x, at.y);
          counts.phaserFrames++;
          index++;
          if (index < queue.length) {
            sprite.setTexture(queue[index][0], queue[index][1]);
          } else {
            game.events.off('postrender');
            game.loop.stop();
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

async function checkPixi(names, docs, atlases, size, at) {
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
  for (const name of names) {
    const sheet = await PIXI.Assets.load(`atlas/${name}.json`);
    for (const tag of docs[name].meta.frameTags) {
      const textures = sheet.animations[tag.name];
      const want = namesOf(tag);
      if (!textures || textures.length !== want.length ||
          textures.some((t, k) => !t || t !== sheet.textures[want[k]])) {
        problem(`Pixi: ${tag.name}: the animation is not the tag's frames`);
        continue;
      }
      // Played a frame at a time, it shows each in turn.
      const sprite = new PIXI.AnimatedSprite({ textures, autoUpdate: false });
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
    for (const frame of Object.keys(docs[name].frames)) {
      const sprite = new PIXI.Sprite(sheet.textures[frame]);
      sprite.position.set(at.x, at.y);
      app.stage.removeChildren();
      app.stage.addChild(sprite);
      app.render();
      const pixels = pixelsOfCanvas(app.canvas, size.w, size.h);
      compareFrame(`Pixi: ${name} frame ${frame}`, docs[name].frames[frame], pivotOf(docs[name]),
                   atlases[name], pixels, size, at.x, at.y);
      counts.pixiFrames++;
    }
  }
}

async function main() {
  if (typeof Phaser === 'undefined' || typeof PIXI === 'undefined') {
    throw new Error('Phaser or PixiJS did not load');
  }
  const names = await fetchJson('atlases');
  const docs = {};
  const atlases = {};
  let widest = 1;
  let highest = 1;
  for (const name of names) {
    docs[name] = await fetchJson(`atlas/${name}.json`);
    const image = await loadImage(`atlas/${docs[name].meta.image}`);
    atlases[name] = { width: image.width, data: pixelsOfCanvas(image, image.width, image.height) };
    for (const frame of Object.values(docs[name].frames)) {
      widest = Math.max(widest, frame.sourceSize.w);
      highest = Math.max(highest, frame.sourceSize.h);
    }
  }
  if (names.length === 0) problem('no atlas to check');
  // Room for a cell whichever corner its pivot is in.
  const size = { w: 2 * widest + 8, h: 2 * highest + 8 };
  const at = { x: widest + 4, y: highest + 4 };
  await checkPhaser(names, docs, atlases, size, at);
  await checkPixi(names, docs, atlases, size, at);
}

main()
  .catch((error) => problem(`the check failed: ${error && error.stack ? error.stack : error}`))
  .finally(() => {
    const report = { problems, logged: window.logged, counts };
    fetch('report', { method: 'POST', body: JSON.stringify(report) });
  });
