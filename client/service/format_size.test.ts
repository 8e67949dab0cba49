import { expect, it } from "vitest";
import { formatSize } from "./format_size";

it.each([
  [0, "0 B"],
  [1_023, "1023 B"],
  [1_024, "1.0 KB"],
  [1_280, "1.3 KB"], // exactly 1.25: halves round up
  [10_239, "10.0 KB"], // still one decimal below 10 KB
  [10_240, "10 KB"],
  [10_752, "11 KB"], // exactly 10.5
  [1_048_575, "1024 KB"],
  [1_048_576, "1.0 MB"],
  [1_310_720, "1.3 MB"], // exactly 1.25
  [1_073_741_823, "1024.0 MB"],
  [1_073_741_824, "1.00 GB"],
  [1_207_959_552, "1.13 GB"], // exactly 1.125
  [10_737_418_240, "10.00 GB"],
])("formatSize(%i) is %s", (bytes, expected) => {
  expect(formatSize(bytes)).toBe(expected);
});
