import { expect, it } from "vitest";
import { fitInside } from "./box_picture";

it.each([
  // [picture, box, drawn]
  ["a large photo is bound by the box's height", [4000, 3000], [400, 142], [189, 142]],
  ["a panorama is bound by the box's width", [8000, 1000], [400, 142], [400, 50]],
  ["a small icon is never scaled up", [32, 32], [400, 142], [32, 32]],
  ["a thin line keeps at least one pixel", [10000, 2], [400, 142], [400, 1]],
  ["no size (broken header or a hidden box) draws nothing", [0, 50], [400, 142], [0, 0]],
  ["a box not laid out yet draws nothing", [100, 50], [0, 0], [0, 0]],
] as const)("%s", (_name, [width, height], [boxWidth, boxHeight], [w, h]) => {
  expect(fitInside({ width, height }, { width: boxWidth, height: boxHeight })).toEqual({ width: w, height: h });
});
