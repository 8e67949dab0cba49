// What a key press, a search keystroke and a sync cost the main window with
// 100, 1,000 and 5,000 clips: main-thread time from the event to style and
// layout done (the next frame can then be painted). Runs in a page.
import { render } from "preact";
import { fakeClip, fakeWorld } from "../test/fakes/main_window";
import { MainWindow } from "../ui/main_window/MainWindow";
import type { Clip } from "../ui/shared/clip";

export const kCounts = [100, 1_000, 5_000] as const;

function clips(n: number): Clip[] {
  const words = "copy paste sync clip text search moved team pinned link code picture".split(" ");
  return Array.from({ length: n }, (_, i) => {
    const kind = i % 10;
    // Every 50th clip is a long text, up to the 100,000-character limit.
    const long = i % 50 === 7 ? "lorem ipsum dolor sit amet ".repeat(3_700) : "";
    const content = `${words[i % words.length]} ${i} ${words[(i * 7) % words.length]} ${long}`;
    if (kind === 3)
      return fakeClip(`c${i}`, { contentType: "code", content: `function f${i}() {\n  return ${i};\n}\n${content}` });
    if (kind === 5) return fakeClip(`c${i}`, { contentType: "link", content: `https://example.com/${i}` });
    if (kind === 8)
      return fakeClip(`c${i}`, {
        contentType: "file",
        file: { name: `doc${i}.pdf`, mime: "application/pdf", size: 1000 + i },
      });
    return fakeClip(`c${i}`, { content });
  });
}

async function frameDone(): Promise<void> {
  for (let i = 0; i < 4; i++) await Promise.resolve();
  void document.body.offsetHeight;
}

async function timed(run: () => void): Promise<number> {
  const t0 = performance.now();
  run();
  await frameDone();
  return performance.now() - t0;
}

// The mean is printed too: with a clock of 1 ms steps it tells what the median rounds away.
function summary(samples: number[]): { median: number; p95: number; mean: number } {
  const sorted = [...samples].sort((a, b) => a - b);
  const at = (q: number) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))] ?? NaN;
  return { median: at(0.5), p95: at(0.95), mean: samples.reduce((sum, x) => sum + x, 0) / samples.length };
}

const idle = () => new Promise((resolve) => setTimeout(resolve, 30));

const press = (key: string) =>
  timed(() => document.body.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true })));

export type UiBenchResult = Record<string, { median: number; p95: number; mean?: number }>;

export async function runUiBench(log: (line: string) => void): Promise<UiBenchResult> {
  const result: UiBenchResult = {};
  const host = document.createElement("div");
  host.style.cssText = "position:fixed;left:0;top:0;width:440px;height:600px;";
  document.body.appendChild(host);
  // The first round only warms the engine's compiler up; it is not reported.
  for (const [round, n] of [1_000, ...kCounts].entries()) {
    const warmUp = round === 0;
    const world = fakeWorld(clips(n));
    const paint = await timed(() => render(<MainWindow deps={world.deps} />, host));
    await new Promise((resolve) => requestAnimationFrame(resolve));
    result[`paint.${n}`] = { median: paint, p95: paint };
    // The window's idle work (lower-casing texts for search) runs before the user types, as it
    // would: first its effects are let run, then the timers they set.
    await idle();
    world.clock.advanceSync(0);
    await idle();

    const keys: number[] = [];
    for (let i = 0; i < 60; i++) {
      const key = i < 40 ? "ArrowDown" : "ArrowUp";
      keys.push(await press(key));
      await idle();
    }
    result[`key.${n}`] = summary(keys);
    // What a key press cannot go below: the event's turn with nothing to
    // render, and the engine's own style and layout for the two rows whose
    // highlight moves, without the framework.
    const floor: number[] = [];
    const flip: number[] = [];
    // A move to a row already in view: no row comes in, nothing scrolls.
    const still: number[] = [];
    const [one, two] = Array.from(host.querySelectorAll<HTMLElement>(".clip-row")).slice(2, 4);
    for (let i = 0; i < 30; i++) {
      const key = i % 2 === 0 ? "ArrowDown" : "ArrowUp";
      still.push(await press(key));
      await idle();
      floor.push(
        await timed(() => document.body.dispatchEvent(new KeyboardEvent("keydown", { key: "Shift", bubbles: true }))),
      );
      await idle();
      flip.push(
        await timed(() => {
          one?.classList.toggle("selected");
          two?.classList.toggle("selected");
        }),
      );
      await idle();
    }
    result[`still.${n}`] = summary(still);
    result[`floor.${n}`] = summary(floor);
    result[`flip.${n}`] = summary(flip);

    const search = host.querySelector<HTMLInputElement>(".search-field") as HTMLInputElement;
    const typing: number[] = [];
    for (const query of ["c", "cl", "cli", "clip", "clip 1", "clip 12", "clip 1", "clip", "cli", "cl", "c", ""]) {
      typing.push(
        await timed(() => {
          search.value = query;
          search.dispatchEvent(new Event("input", { bubbles: true }));
        }),
      );
      await idle();
    }
    result[`search.${n}`] = summary(typing);

    const syncs: number[] = [];
    for (let i = 0; i < 20; i++) {
      syncs.push(
        await timed(() => world.clips.update((s) => ({ ...s, clips: [fakeClip(`new${n}-${i}`), ...s.clips] }))),
      );
      await idle();
    }
    result[`sync.${n}`] = summary(syncs);
    render(null, host);
    if (warmUp) {
      for (const key of Object.keys(result)) delete result[key];
      continue;
    }
    log(`${n} clips measured`);
  }
  // Left on screen for the memory figure taken from outside the page.
  const shown = fakeWorld(clips(1_000));
  render(<MainWindow deps={shown.deps} />, host);
  await frameDone();
  return result;
}
