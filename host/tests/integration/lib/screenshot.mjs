// Screenshots of a window as the X server shows it (xwd), written as PNG:
// what the user sees, fonts and colours included.
import { execFile } from "node:child_process";
import { readFile, writeFile } from "node:fs/promises";
import { promisify } from "node:util";

import { encodePng } from "./png.mjs";

const run = promisify(execFile);

/** RGB pixels of a 24/32-bit TrueColor XWD image (X11 XWDFileHeader, version 7). */
function decodeXwd(buf) {
  const u32 = (i) => buf.readUInt32BE(i * 4);
  const headerSize = u32(0);
  const width = u32(4);
  const height = u32(5);
  const byteOrder = u32(7); // 0 LSBFirst
  const bitsPerPixel = u32(11);
  const bytesPerLine = u32(12);
  const ncolors = u32(19);
  if (bitsPerPixel !== 32 && bitsPerPixel !== 24) throw new Error(`xwd: ${bitsPerPixel} bits per pixel`);
  const masks = [u32(14), u32(15), u32(16)];
  const shifts = masks.map((m) => Math.log2(m & -m));
  const start = headerSize + ncolors * 12;
  const step = bitsPerPixel / 8;
  const rgb = Buffer.alloc(width * height * 3);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const at = start + y * bytesPerLine + x * step;
      const pixel =
        step === 4 ? (byteOrder === 0 ? buf.readUInt32LE(at) : buf.readUInt32BE(at)) : buf.readUIntLE(at, 3);
      for (let c = 0; c < 3; c++) rgb[(y * width + x) * 3 + c] = ((pixel & masks[c]) >>> shifts[c]) & 0xff;
    }
  }
  return { width, height, rgb };
}

/** Writes the X window `id` as a PNG file; answers its pixels. */
export async function screenshotWindow(id, file, env = process.env) {
  const { stdout } = await run("xwd", ["-silent", "-id", String(id)], {
    encoding: "buffer",
    maxBuffer: 64 << 20,
    env,
  });
  const image = decodeXwd(stdout);
  await writeFile(
    file,
    encodePng({
      width: image.width,
      height: image.height,
      pixels: image.rgb,
      channels: 3,
    }),
  );
  return image;
}

/**
 * The whole screen as the display shows it, a compositor's blending
 * included (xwd reads windows back as they drew themselves): the virtual
 * display's own screen file, which scripts/with-desktop-session names.
 */
export async function screenImage() {
  const file = process.env.VEMTRA_SCREEN_XWD;
  if (!file) throw new Error("VEMTRA_SCREEN_XWD is unset: run inside scripts/with-desktop-session");
  return decodeXwd(await readFile(file));
}
